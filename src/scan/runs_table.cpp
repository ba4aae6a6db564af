/*
 * Reads the text of a runs table into records by column name. readHeader must succeed first: it
 * stores where each known column stands, and readRow uses those places to parse the fields, fill
 * in what the table lacks and then check the completed record. Both stop at the first problem and
 * leave its message for error().
 */
#include "scan/runs_table.h"

#include "io/fields.h"
#include "scan/run_columns.h"

bool RunsTableReader::fail(const std::string& message) {
  error_ = message;
  return false;
}

bool RunsTableReader::readHeader(std::string_view line) {
  splitFields(withoutLineEnd(line), ',', fields_);
  fieldCount_ = fields_.size();
  const std::vector<RunColumn>& columns = runColumns();
  places_.assign(columns.size(), -1);
  int jam = -1;
  // Of two columns with one name the first is taken, and names that are not in the list are passed
  // over.
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (fields_[k] == columns[c].name && places_[c] < 0) places_[c] = static_cast<int>(k);
    }
    if (fields_[k] == "jam" && jam < 0) jam = static_cast<int>(k);
  }
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // Older tables named the share of particles that did not hop `jam`.
    if (places_[c] < 0 && std::string_view(columns[c].name) == "blocked") places_[c] = jam;
    if (places_[c] < 0 && columns[c].required) {
      return fail("the header has no column '" + std::string(columns[c].name) + "'");
    }
  }
  return true;
}

bool RunsTableReader::readRow(std::string_view line, RunRecord& record) {
  splitFields(withoutLineEnd(line), ',', fields_);
  if (fields_.size() != fieldCount_) {
    return fail(std::to_string(fields_.size()) + " fields where the header has " +
                std::to_string(fieldCount_));
  }
  const std::vector<RunColumn>& columns = runColumns();
  // Starts from a fresh record, so columns the table lacks get their defaults, not the values of
  // the row before.
  record = RunRecord();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (places_[c] >= 0 && !columns[c].read(field(c), record)) {
      return fail(std::string(columns[c].name) + ": '" + std::string(field(c)) +
                  "' is not a value of its column");
    }
  }
  // Comes before the checks, since they look at other columns too and warmup and measure may be
  // replaced here.
  addMissing(record);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (places_[c] >= 0 && !columns[c].possible(record)) {
      return fail(std::string(columns[c].name) + ": '" + std::string(field(c)) + "' is not " +
                  columns[c].range);
    }
  }
  return true;
}

// What a table without a column meant by it.
void RunsTableReader::addMissing(RunRecord& record) const {
  const auto missing = [this](const char* name) {
    const std::vector<RunColumn>& columns = runColumns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (std::string_view(columns[c].name) == name) return places_[c] < 0;
    }
    return true;
  };
  // Tables without a window measured the last tenth of the steps, rounded up.
  if (missing("warmup") || missing("measure")) {
    // For 1005 steps, measure becomes 101 and warmup 904.
    record.measure = record.steps / 10 + (record.steps % 10 != 0 ? 1 : 0);
    record.warmup = record.steps - record.measure;
  }
  // The possible checks have not run yet, so a row with 0 rows or cols can get here and must not
  // reach the division.
  if (missing("density_actual") && record.rows > 0 && record.cols > 0) {
    record.densityActual = static_cast<double>(record.particles()) / record.sites();
  }
}
