#pragma once

#include <string>

#include "scan/scan_plan.h"
#include "scan/scan_run.h"

// The two CSV tables, one line per run and one per run and step, with the
// header line first. Numbers are written in the C locale whatever the
// environment says, so the bytes depend only on the runs.
std::string runsTableHeader();
// The runs table keeps the columns it had before the warm-up and the order
// parameter, in their places, and adds the new ones after them; the share of
// particles that did not hop, once `jam`, is now `blocked` among them.
std::string runsTableRow(const RunResult& result, const ScanPoint& point,
                         const RunChoices& choices);

std::string seriesTableHeader();
// The run's lines, one per step; needs the run's step counts.
std::string seriesTableRows(const RunResult& result, const ScanPoint& point);
