#include "scan/tables.h"

#include <charconv>
#include <cstdio>

#include "model/report_format.h"
#include "scan/value_lists.h"

namespace {

std::string measure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The columns every line of both tables starts with.
std::string runPrefix(const RunResult& result, const ScanPoint& point) {
  return std::to_string(result.second) + ',' + shortestDecimal(point.density) + ',' +
         shortestDecimal(point.bias) + ',' + std::to_string(point.size.rows) + ',' +
         std::to_string(point.size.cols) + ',';
}

void appendWhole(std::string& out, std::int64_t value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

}  // namespace

std::string runsTableHeader() {
  return "second,density,bias,rows,cols,steps,A,B,current_first,current_late,velocity,"
         "current_per_site,jam\n";
}

std::string runsTableRow(const RunResult& result, const ScanPoint& point, int steps) {
  const RunMeasures m = measuresOf(result, point, steps);
  return runPrefix(result, point) + std::to_string(steps) + ',' +
         std::to_string(result.particles.a) + ',' + std::to_string(result.particles.b) + ',' +
         std::to_string(result.firstCurrent) + ',' + measure(m.lateCurrent) + ',' +
         measure(m.velocity) + ',' + measure(m.currentPerSite) + ',' + measure(m.jam) + '\n';
}

std::string seriesTableHeader() {
  // The step columns are named as the report labels its fields.
  std::string header = "second,density,bias,rows,cols,step";
  for (const auto& species : departureLabels) {
    for (const std::string_view label : species) header += "," + std::string(bareLabel(label));
  }
  return header + "," + std::string(bareLabel(netCurrentLabel)) + "\n";
}

std::string seriesTableRows(const RunResult& result, const ScanPoint& point) {
  const std::string prefix = runPrefix(result, point);
  std::string rows;
  rows.reserve(result.stepCounts.size() * (prefix.size() + 40));
  for (std::size_t t = 0; t < result.stepCounts.size(); ++t) {
    const StepCounts& counts = result.stepCounts[t];
    rows += prefix;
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
