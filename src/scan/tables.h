#pragma once

#include <string>

#include "scan/runs_table.h"
#include "scan/scan_plan.h"
#include "scan/scan_run.h"

// The two CSV tables, one line per run and one per run and step, with the
// header line first. Numbers are written in the C locale whatever the
// environment says, so the bytes depend only on the runs.
std::string runsTableHeader();
// A measure as every table writes it: 6 significant digits.
std::string measure(double value);
// A run's line of the runs table, its columns as run_columns.h orders them:
// those it had before the warm-up and the order parameter in their places,
// the new ones after them; the share of particles that did not hop, once
// `jam`, is now `blocked` among them.
std::string runsTableRow(const RunResult& result, const ScanPoint& point,
                         const RunChoices& choices);
// A record's line of the runs table, as the scan writes the run's.
std::string runsTableRow(const RunRecord& record);
// The run as its line gives it, before the measures are rounded to 6 digits.
RunRecord recordOf(const RunResult& result, const ScanPoint& point, const RunChoices& choices);

// The columns of a runs table's line that say which run it is of (its
// second, point, window and choices) rather than measure it, joined by
// commas: as they would be written for that run, and as read back from a
// line ("" from a line with too few columns). A part's lines are told by
// them.
std::string runsRowKey(std::int64_t second, const ScanPoint& point, const RunChoices& choices);
std::string runsRowKeyOf(const std::string& line);

std::string seriesTableHeader();
// How a line of the series starts for step `step` of the run of `second`
// at `point`: the columns that say which run and step it is of, each
// followed by its comma.
std::string seriesRowStart(std::int64_t second, const ScanPoint& point, int step);
// The same from the run's columns, seriesRowStart(second, point, 0) less
// its step: for a reader that checks every step of one run.
std::string seriesRowStart(const std::string& runStart, int step);
std::string seriesRunStart(std::int64_t second, const ScanPoint& point);

// The run's lines, one per step; needs the run's step counts.
std::string seriesTableRows(const RunResult& result, const ScanPoint& point);
// The step counts of a line of the series, read back: nothing when its
// columns after the step are not such counts (a count below 0, a net
// current that the counts do not make).
std::optional<StepCounts> seriesCountsOf(const std::string& line);
// A series line's columns that say which run and step it is of, each with
// its comma, as seriesRowStart writes them ("" from a line too short).
std::string seriesRowStartOf(const std::string& line);
