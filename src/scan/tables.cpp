#include "scan/tables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "io/value_lists.h"
#include "model/report_format.h"

std::string measure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

namespace {

// The columns every line of both tables starts with.
std::string runPrefix(std::int64_t second, const ScanPoint& point) {
  return std::to_string(second) + ',' + shortestDecimal(point.density) + ',' +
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
         "current_per_site,density_actual,warmup,measure,stationary,drift_z,phi_max,phi2,phi4,"
         "charge_max,clusters,largest_cluster,tau_jam,switches,jammed_share,jammed,mobility,"
         "blocked,draws_wrapped,fill,start,generator,ramp,tau_free\n";
}

namespace {

// Empty where a run has no value: no sample, a censored time, no window.
std::string measureOrEmpty(const std::optional<double>& value) {
  return value ? measure(*value) : std::string();
}

std::string flag(bool value) { return value ? "1" : "0"; }

// The order parameter's window means, empty without a sample in the window.
std::string sampleMeans(const RunResult& result) {
  if (result.samples == 0) return ",,,,,";
  const auto n = static_cast<double>(result.samples);
  return measure(result.phiMax / n) + ',' + measure(result.phi2 / n) + ',' +
         measure(result.phi4 / n) + ',' + measure(result.chargeMax / n) + ',' +
         measure(result.clusters / n) + ',' + measure(result.largestCluster / n);
}

}  // namespace

std::string runsTableRow(const RunResult& result, const ScanPoint& point,
                         const RunChoices& choices) {
  const RunMeasures m = measuresOf(result, point);
  const std::int64_t particles = result.particles.a + result.particles.b;
  const double sites = static_cast<double>(point.size.rows) * point.size.cols;
  std::string row = runPrefix(result.second, point) + std::to_string(point.window.steps()) + ',' +
                    std::to_string(result.particles.a) + ',' + std::to_string(result.particles.b) +
                    ',' + std::to_string(result.firstCurrent) + ',' + measure(m.lateCurrent) + ',' +
                    measure(m.velocity) + ',' + measure(m.currentPerSite) + ',';
  row += measure(static_cast<double>(particles) / sites) + ',' +
         std::to_string(point.window.warmup) + ',' + std::to_string(point.window.measure) + ',';
  row += (result.driftZ ? flag(std::abs(*result.driftZ) < 3) : std::string()) + ',' +
         measureOrEmpty(result.driftZ) + ',' + sampleMeans(result) + ',';
  row += (result.tauJam ? std::to_string(*result.tauJam) : std::string()) + ',' +
         std::to_string(result.switches) + ',' + measureOrEmpty(result.jammedShare) + ',' +
         (result.jammed ? flag(*result.jammed) : std::string()) + ',' + measureOrEmpty(m.mobility) +
         ',' + measure(m.blocked) + ',' + flag(result.drawsWrapped) + ',' + nameOf(choices.fill) +
         ',' + nameOf(point.start) + ',' + nameOf(choices.generator) + ',' + nameOf(choices.ramp) +
         ',' + (result.tauFree ? std::to_string(*result.tauFree) : std::string()) + '\n';
  return row;
}

namespace {

// The runs table's columns that name the run, in the order of runsRowKey.
constexpr const char* keyColumns[] = {"second", "density", "bias", "rows",  "cols",      "steps",
                                      "warmup", "measure", "fill", "start", "generator", "ramp"};

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else if (c != '\n') {
      fields.back() += c;
    }
  }
  return fields;
}

// Where each key column is among the header's.
const std::vector<std::size_t>& keyIndices() {
  static const std::vector<std::size_t> indices = [] {
    const std::vector<std::string> header = fieldsOf(runsTableHeader());
    std::vector<std::size_t> at;
    for (const char* name : keyColumns) {
      at.push_back(
          static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin()));
    }
    return at;
  }();
  return indices;
}

}  // namespace

std::string runsRowKey(std::int64_t second, const ScanPoint& point, const RunChoices& choices) {
  // As runsTableRow writes these columns.
  return runPrefix(second, point) + std::to_string(point.window.steps()) + ',' +
         std::to_string(point.window.warmup) + ',' + std::to_string(point.window.measure) + ',' +
         nameOf(choices.fill) + ',' + nameOf(point.start) + ',' + nameOf(choices.generator) + ',' +
         nameOf(choices.ramp);
}

std::string runsRowKeyOf(const std::string& line) {
  const std::vector<std::string> fields = fieldsOf(line);
  std::string key;
  for (const std::size_t at : keyIndices()) {
    if (at >= fields.size()) return "";
    key += (key.empty() ? "" : ",") + fields[at];
  }
  return key;
}

std::string seriesRowStart(std::int64_t second, const ScanPoint& point, int step) {
  return runPrefix(second, point) + std::to_string(step) + ',';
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
  const std::string prefix = runPrefix(result.second, point);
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
