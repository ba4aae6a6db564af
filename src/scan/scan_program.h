#pragma once

#include "scan/scan_options.h"
#include "scan/scan_runner.h"

// The runs that checked options ask for, as the program and the Python
// module run them.
ScanJob scanJobOf(const ScanOptions& options);

// The whole scan for checked options: opens every output before the first
// run, runs, writes the tables as runs finish and the picture at the end,
// and puts the outputs in place only once every one is complete. Ctrl-C, a
// termination request and a closed terminal stop the workers, also while a
// write waits on a reader, leave no output file and end with 128 + the
// signal (io/stop_signals.h).
int runScanProgram(const ScanOptions& options);
