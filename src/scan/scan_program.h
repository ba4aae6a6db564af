#pragma once

#include "scan/scan_options.h"

// The whole scan for checked options: opens every output before the first
// run, runs, writes the tables as runs finish and the picture at the end,
// and puts the outputs in place only when everything went well. Ctrl-C
// (and a termination request) stops the workers and leaves no output file.
int runScanProgram(const ScanOptions& options);
