#pragma once

#include <string>

#include "scan/scan_options.h"
#include "scan/scan_runner.h"

// The runs that checked options ask for, as the program and the Python
// module run them.
ScanJob scanJobOf(const ScanOptions& options);

// The picture's caption of the scan: "1900 runs of 100 steps, 100 per point
// from second 1700000000", and which share of the runs a shard did.
std::string scanCaption(const ScanOptions& options, const ScanJob& job);

// The whole scan for checked options: opens every output before the first
// run, runs, writes the tables as runs finish and the picture at the end,
// and puts the outputs in place only once every one is complete. Ctrl-C, a
// termination request and a closed terminal stop the workers, also while a
// write waits on a reader, leave no output file and end with 128 + the
// signal (io/stop_signals.h).
int runScanProgram(const ScanOptions& options);
