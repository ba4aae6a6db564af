#pragma once

#include <string>

#include "scan/scan_plan.h"
#include "scan/scan_run.h"

// The two CSV tables, one line per run and one per run and step, with the
// header line first. Numbers are written in the C locale whatever the
// environment says, so the bytes depend only on the runs.
std::string runsTableHeader();
std::string runsTableRow(const RunResult& result, const ScanPoint& point, int steps);

std::string seriesTableHeader();
// The run's lines, one per step; needs the run's step counts.
std::string seriesTableRows(const RunResult& result, const ScanPoint& point);
