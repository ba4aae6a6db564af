#include "scan/runs_table.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view withoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void split(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
}

template <typename T>
bool parsed(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

bool parsedFinite(std::string_view text, double& value) {
  return parsed(text, value) && std::isfinite(value);
}

}  // namespace

bool RunsTableReader::fail(const std::string& message) {
  error_ = message;
  return false;
}

bool RunsTableReader::readHeader(std::string_view line) {
  split(withoutLineEnd(line), fields_);
  fieldCount_ = fields_.size();
  columns_ = Columns{};
  const std::pair<std::string_view, int*> names[] = {
      {"second", &columns_.second},
      {"density", &columns_.density},
      {"bias", &columns_.bias},
      {"rows", &columns_.rows},
      {"cols", &columns_.cols},
      {"steps", &columns_.steps},
      {"warmup", &columns_.warmup},
      {"measure", &columns_.measure},
      {"A", &columns_.a},
      {"B", &columns_.b},
      {"current_late", &columns_.currentLate},
      {"velocity", &columns_.velocity},
      {"blocked", &columns_.blocked},
      {"density_actual", &columns_.densityActual},
      {"start", &columns_.start},
      {"ramp", &columns_.ramp},
      {"stationary", &columns_.stationary},
      {"phi_max", &columns_.phiMax},
      {"phi2", &columns_.phi2},
      {"phi4", &columns_.phi4},
      {"jammed", &columns_.jammed},
      {"tau_jam", &columns_.tauJam},
      {"tau_free", &columns_.tauFree},
  };
  int jam = -1;
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    for (const auto& [name, place] : names) {
      if (fields_[k] == name && *place < 0) *place = static_cast<int>(k);
    }
    if (fields_[k] == "jam" && jam < 0) jam = static_cast<int>(k);
  }
  if (columns_.blocked < 0) columns_.blocked = jam;
  const std::pair<std::string_view, int> needed[] = {{"second", columns_.second},
                                                     {"density", columns_.density},
                                                     {"bias", columns_.bias},
                                                     {"rows", columns_.rows},
                                                     {"cols", columns_.cols},
                                                     {"steps", columns_.steps},
                                                     {"A", columns_.a},
                                                     {"B", columns_.b},
                                                     {"current_late", columns_.currentLate},
                                                     {"velocity", columns_.velocity},
                                                     {"blocked", columns_.blocked}};
  for (const auto& [name, place] : needed) {
    if (place < 0) return fail("the header has no column '" + std::string(name) + "'");
  }
  return true;
}

bool RunsTableReader::bad(int place) {
  return fail("'" + std::string(field(place)) + "' is not a value of its column");
}

template <typename T>
bool RunsTableReader::number(int place, T& value) {
  return parsed(field(place), value) || bad(place);
}

bool RunsTableReader::finiteNumber(int place, double& value) {
  return parsedFinite(field(place), value) || bad(place);
}

bool RunsTableReader::optionalMeasure(int place, std::optional<double>& value) {
  value.reset();
  if (place < 0 || field(place).empty()) return true;
  double v = 0;
  if (!finiteNumber(place, v)) return false;
  value = v;
  return true;
}

bool RunsTableReader::optionalFlag(int place, std::optional<bool>& value) {
  value.reset();
  if (place < 0 || field(place).empty()) return true;
  if (field(place) != "0" && field(place) != "1") return bad(place);
  value = field(place) == "1";
  return true;
}

bool RunsTableReader::readRow(std::string_view line, RunRecord& record) {
  split(withoutLineEnd(line), fields_);
  if (fields_.size() != fieldCount_) {
    return fail(std::to_string(fields_.size()) + " fields where the header has " +
                std::to_string(fieldCount_));
  }
  return readRequired(record) && readOptional(record);
}

bool RunsTableReader::readRequired(RunRecord& record) {
  const Columns& c = columns_;
  if (!number(c.second, record.second) || !finiteNumber(c.density, record.density) ||
      !finiteNumber(c.bias, record.bias) || !number(c.rows, record.rows) ||
      !number(c.cols, record.cols) || !number(c.steps, record.steps) || !number(c.a, record.a) ||
      !number(c.b, record.b) || !finiteNumber(c.currentLate, record.currentLate) ||
      !finiteNumber(c.velocity, record.velocity) || !finiteNumber(c.blocked, record.blocked)) {
    return false;
  }
  if (record.rows < 1 || record.cols < 1 || record.steps < 1) return bad(c.steps);
  return true;
}

bool RunsTableReader::readOptional(RunRecord& record) {
  const Columns& c = columns_;
  // Tables without a window measured the last tenth of the steps, rounded up.
  record.measure = record.steps / 10 + (record.steps % 10 != 0 ? 1 : 0);
  record.warmup = record.steps - record.measure;
  if ((c.warmup >= 0 && !number(c.warmup, record.warmup)) ||
      (c.measure >= 0 && !number(c.measure, record.measure))) {
    return false;
  }
  record.densityActual = static_cast<double>(record.particles()) / record.sites();
  if (c.densityActual >= 0 && !finiteNumber(c.densityActual, record.densityActual)) return false;
  record.start = c.start >= 0 ? std::string(field(c.start)) : "random";
  record.ramp = c.ramp >= 0 ? std::string(field(c.ramp)) : "none";
  std::optional<double> tau;
  if (!optionalFlag(c.stationary, record.stationary) || !optionalMeasure(c.phiMax, record.phiMax) ||
      !optionalMeasure(c.phi2, record.phi2) || !optionalMeasure(c.phi4, record.phi4) ||
      !optionalFlag(c.jammed, record.jammed) || !optionalMeasure(c.tauJam, tau) ||
      !optionalMeasure(c.tauFree, record.tauFree)) {
    return false;
  }
  record.tauJam = tau;
  return true;
}
