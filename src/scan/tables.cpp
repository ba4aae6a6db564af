/*
 * Writes the run and series tables as comma-separated lines, and reads keys, line starts and step
 * counts back from such lines. A run line comes from a RunRecord passed through runColumns(),
 * which also gives the header and marks the key columns, so these share one column order. A series
 * line has fixed positions instead: the run's columns, the step, the departures, then the net
 * current. Keys and line starts taken from a line have the same form as those built from a scan
 * point, so the two can be compared as text.
 */
#include "scan/tables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "io/fields.h"
#include "io/value_lists.h"
#include "model/report_format.h"
#include "scan/run_columns.h"

std::string measure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

namespace {

// The columns every line of both tables starts with.
std::string runPrefix(std::int64_t second, const ScanPoint& point) {
  // The order must match the names at the start of seriesTableHeader.
  return std::to_string(second) + ',' + shortestDecimal(point.density) + ',' +
         shortestDecimal(point.bias) + ',' + std::to_string(point.size.rows) + ',' +
         std::to_string(point.size.cols) + ',';
}

void appendWhole(std::string& out, std::int64_t value) {
  // An int64 takes at most 20 characters with its sign, so the conversion always fits. to_chars
  // writes no terminating zero, hence the append up to end.ptr.
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

}  // namespace

std::string runsTableHeader() {
  std::string header;
  for (const RunColumn& column : runColumns())
    header += (header.empty() ? "" : ",") + std::string(column.name);
  return header + '\n';
}

namespace {

// The columns that name the run, as the scan's options and plan decide them.
RunRecord keyRecordOf(std::int64_t second, const ScanPoint& point, const RunChoices& choices) {
  // Needs no result, so a run's key can be built before it has run. recordOf starts from the same
  // record, which keeps the key columns of a full row in step with it.
  RunRecord record;
  record.second = second;
  record.density = point.density;
  record.bias = point.bias;
  record.rows = point.size.rows;
  record.cols = point.size.cols;
  record.steps = point.window.steps();
  record.warmup = point.window.warmup;
  record.measure = point.window.measure;
  record.fill = nameOf(choices.fill);
  record.start = nameOf(point.start);
  record.generator = nameOf(choices.generator);
  record.ramp = nameOf(choices.ramp);
  return record;
}

// The order parameter's window means, none without a sample in the window.
void addSampleMeans(const RunResult& result, RunRecord& record) {
  // The result holds sums over the samples. Returning here avoids 0/0 and leaves the fields as the
  // record initialises them.
  if (result.samples == 0) return;
  const auto n = static_cast<double>(result.samples);
  record.phiMax = result.phiMax / n;
  record.phi2 = result.phi2 / n;
  record.phi4 = result.phi4 / n;
  record.chargeMax = result.chargeMax / n;
  record.clusters = result.clusters / n;
  record.largestCluster = result.largestCluster / n;
}

std::string rowOf(const RunRecord& record, bool keyOnly) {
  std::string row;
  // The flag, rather than row.empty(), decides the comma, so a first column that writes nothing
  // still keeps its place.
  bool first = true;
  for (const RunColumn& column : runColumns()) {
    if (keyOnly && !column.key) continue;
    if (!first) row += ',';
    first = false;
    column.write(record, row);
  }
  return row;
}

}  // namespace

RunRecord recordOf(const RunResult& result, const ScanPoint& point, const RunChoices& choices) {
  RunRecord record = keyRecordOf(result.second, point, choices);
  const RunMeasures m = measuresOf(result, point);
  record.a = result.particles.a;
  record.b = result.particles.b;
  record.currentFirst = result.firstCurrent;
  record.currentLate = m.lateCurrent;
  record.velocity = m.velocity;
  record.currentPerSite = m.currentPerSite;
  // particles() and sites() are asked of the record, so the fields they read must be filled in
  // before this.
  record.densityActual = static_cast<double>(record.particles()) / record.sites();
  // Without a drift value the field stays unset. The bound is strict: -2.9 counts as stationary,
  // 3.0 does not.
  if (result.driftZ) record.stationary = std::abs(*result.driftZ) < 3;
  record.driftZ = result.driftZ;
  addSampleMeans(result, record);
  if (result.tauJam) record.tauJam = static_cast<double>(*result.tauJam);
  record.switches = result.switches;
  record.jammedShare = result.jammedShare;
  record.jammed = result.jammed;
  record.mobility = m.mobility;
  record.blocked = m.blocked;
  record.drawsWrapped = result.drawsWrapped;
  if (result.tauFree) record.tauFree = static_cast<double>(*result.tauFree);
  return record;
}

std::string runsTableRow(const RunRecord& record) { return rowOf(record, false) + '\n'; }

std::string runsTableRow(const RunResult& result, const ScanPoint& point,
                         const RunChoices& choices) {
  return runsTableRow(recordOf(result, point, choices));
}

std::string runsRowKey(std::int64_t second, const ScanPoint& point, const RunChoices& choices) {
  return rowOf(keyRecordOf(second, point, choices), true);
}

std::string runsRowKeyOf(const std::string& line) {
  const std::vector<std::string_view> fields = splitFields(withoutLineEnd(line));
  // A line with too few fields gives an empty key; extra fields are ignored.
  if (fields.size() < runColumns().size()) return "";
  std::string key;
  for (std::size_t k = 0; k < runColumns().size(); ++k) {
    if (runColumns()[k].key) key += (key.empty() ? "" : ",") + std::string(fields[k]);
  }
  return key;
}

std::string seriesRunStart(std::int64_t second, const ScanPoint& point) {
  return runPrefix(second, point);
}

std::string seriesRowStart(const std::string& runStart, int step) {
  // The closing comma keeps step 1 from matching the start of step 12.
  return runStart + std::to_string(step) + ',';
}

std::string seriesRowStart(std::int64_t second, const ScanPoint& point, int step) {
  return seriesRowStart(runPrefix(second, point), step);
}

std::string seriesTableHeader() {
  // The step columns are named as the report labels its fields.
  std::string header = "second,density,bias,rows,cols,step";
  // Species outside, labels inside: the same nesting as the departures in seriesTableRows and
  // seriesCountsOf.
  for (const auto& species : departureLabels) {
    for (const std::string_view label : species) header += "," + std::string(bareLabel(label));
  }
  return header + "," + std::string(bareLabel(netCurrentLabel)) + "\n";
}

std::string seriesTableRows(const RunResult& result, const ScanPoint& point) {
  const std::string prefix = runPrefix(result.second, point);
  std::string rows;
  // The 40 is only an estimate of the rest of a line; a longer one makes the string grow.
  rows.reserve(result.stepCounts.size() * (prefix.size() + 40));
  for (std::size_t t = 0; t < result.stepCounts.size(); ++t) {
    const StepCounts& counts = result.stepCounts[t];
    rows += prefix;
    // The index is the step number, so steps count from 0.
    appendWhole(rows, static_cast<std::int64_t>(t));
    for (const auto& species : counts.departures) {
      for (const std::int32_t count : species) {
        rows += ',';
        appendWhole(rows, count);
      }
    }
    rows += ',';
    appendWhole(rows, counts.netCurrent());
    rows += '\n';
  }
  return rows;
}

namespace {

// The columns before a series line's counts: the run's and the step.
constexpr std::size_t seriesStartColumns = 6;

}  // namespace

std::string seriesRowStartOf(const std::string& line) {
  const std::vector<std::string_view> fields = splitFields(withoutLineEnd(line));
  if (fields.size() < seriesStartColumns) return "";
  std::string start;
  // Fields are copied as text, not parsed and reformatted, with a comma after each as in
  // seriesRowStart.
  for (std::size_t k = 0; k < seriesStartColumns; ++k) start += std::string(fields[k]) + ',';
  return start;
}

std::optional<StepCounts> seriesCountsOf(const std::string& line) {
  const std::vector<std::string_view> fields = splitFields(withoutLineEnd(line));
  StepCounts counts;
  // Exactly 6 + 8 + 1 = 15 fields, which keeps the indexing below in range as long as departures
  // holds two species of four counts.
  if (fields.size() != seriesStartColumns + std::size_t{2} * 4 + 1) return std::nullopt;
  const auto whole = [](std::string_view text, auto& value) {
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    // The number must fill the field: "12x", an empty field and a value too large for its type all
    // fail.
    return read.ec == std::errc() && read.ptr == end;
  };
  std::size_t at = seriesStartColumns;
  for (auto& species : counts.departures) {
    for (std::int32_t& count : species) {
      if (!whole(fields[at++], count) || count < 0) return std::nullopt;
    }
  }
  std::int64_t net = 0;
  // The net current is redundant, so it serves as a check: a line cut from "-12" to "-1" at its
  // end is refused.
  if (!whole(fields[at], net) || net != counts.netCurrent()) return std::nullopt;
  return counts;
}
