/*
 * Writes and reads back CSV lines that pair a run's key columns with a passage size and the step
 * it was reached at. Both directions take the key columns from one filtered list, which keeps
 * header, rows and reader in step. A reader needs readHeader before readRow: the first records
 * where each wanted column stands, the second looks fields up through those places, so column
 * order and extra columns do not matter.
 */
#include "scan/passages_table.h"

#include <charconv>

#include "io/fields.h"
#include "scan/run_columns.h"
#include "scan/tables.h"

namespace {

// The key columns of the runs table, in its order.
std::vector<const RunColumn*> keyColumns() {
  std::vector<const RunColumn*> keys;
  for (const RunColumn& column : runColumns()) {
    if (column.key) keys.push_back(&column);
  }
  return keys;
}

// The number must fill the whole text: "12x", an empty field or a value beyond 64 bits gives
// nothing.
std::optional<std::int64_t> wholeOf(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::string passagesTableHeader() {
  std::string header;
  for (const RunColumn* column : keyColumns()) header += std::string(column->name) + ',';
  return header + "size,step\n";
}

std::string passagesTableRows(const RunResult& result, const ScanPoint& point,
                              const RunChoices& choices) {
  const std::string key = runsRowKey(result.second, point, choices) + ',';
  std::string rows;
  for (std::size_t k = 0; k < choices.passageSizes.size(); ++k) {
    rows += key + std::to_string(choices.passageSizes[k]) + ',';
    // A size without a passage still gets its line, ending in an empty step, such as "50,".
    if (k < result.passages.size() && result.passages[k])
      rows += std::to_string(*result.passages[k]);
    rows += '\n';
  }
  return rows;
}

bool PassagesTableReader::fail(const std::string& message) {
  error_ = message;
  return false;
}

bool PassagesTableReader::readHeader(std::string_view line) {
  splitFields(withoutLineEnd(line), ',', fields_);
  fieldCount_ = fields_.size();
  std::vector<std::string> names;
  for (const RunColumn* column : keyColumns()) names.emplace_back(column->name);
  names.emplace_back("size");
  names.emplace_back("step");
  places_.clear();
  for (const std::string& name : names) {
    std::size_t k = 0;
    while (k < fields_.size() && fields_[k] != name) ++k;
    // Of two columns with the same name, the first is taken.
    if (k == fields_.size()) return fail("the header has no column '" + name + "'");
    places_.push_back(k);
  }
  return true;
}

bool PassagesTableReader::readRow(std::string_view line, PassageRecord& record) {
  splitFields(withoutLineEnd(line), ',', fields_);
  // An equal field count keeps every index in places_ within this row.
  if (fields_.size() != fieldCount_) {
    return fail(std::to_string(fields_.size()) + " fields where the header has " +
                std::to_string(fieldCount_));
  }
  record = PassageRecord();
  const std::vector<const RunColumn*> keys = keyColumns();
  for (std::size_t c = 0; c < keys.size(); ++c) {
    const std::string_view text = fields_[places_[c]];
    if (!keys[c]->read(text, record.run) || !keys[c]->possible(record.run)) {
      return fail(std::string(keys[c]->name) + ": '" + std::string(text) +
                  "' is not a value of its column");
    }
  }
  const std::string_view size = fields_[places_[keys.size()]];
  const std::string_view step = fields_[places_[keys.size() + 1]];
  const std::optional<std::int64_t> particles = wholeOf(size);
  // The key loop has already filled rows and cols; a 64 x 32 torus admits sizes 1 to 2048.
  // Widening rows first makes the product 64-bit.
  if (!particles || *particles < 1 || *particles > std::int64_t{record.run.rows} * record.run.cols)
    return fail("size: '" + std::string(size) + "' is not a count of particles within the torus");
  record.size = *particles;
  // Empty means never reached, so it must be accepted before wholeOf, which would give nothing for
  // it as for malformed text.
  if (step.empty()) return true;
  record.step = wholeOf(step);
  if (!record.step || *record.step < 1 || *record.step > record.run.steps)
    return fail("step: '" + std::string(step) + "' is not a step from 1 to steps");
  return true;
}
