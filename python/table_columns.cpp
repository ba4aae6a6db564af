/*
 * Turns CSV text into typed Python columns. tableObject splits the text with columnsOf, converts
 * the columns one by one and passes the resulting dict to pandas, or returns the dict itself when
 * the import fails. The split keeps only views into the caller's string, so that string must stay
 * alive until the arrays are filled.
 */
#include "python/table_columns.h"

#include <charconv>
#include <limits>

#include <pybind11/numpy.h>

#include "io/fields.h"

namespace py = pybind11;
using namespace pybind11::literals;

std::optional<TableColumns> columnsOf(std::string_view text) {
  TableColumns table;
  bool header = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without the npos test, end + 1 would wrap to 0 on a last line with no newline and the loop
    // would never end. A trailing newline leaves the text empty, so it adds no row.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::vector<std::string_view> fields = splitFields(line);
    if (header) {
      for (const std::string_view name : fields) table.names.emplace_back(name);
      table.fields.resize(fields.size());
      header = false;
      continue;
    }
    if (fields.size() != table.names.size()) return std::nullopt;
    for (std::size_t k = 0; k < fields.size(); ++k) table.fields[k].push_back(fields[k]);
  }
  return table;
}

std::optional<std::vector<std::int64_t>> wholeColumn(const std::vector<std::string_view>& fields) {
  std::vector<std::int64_t> values(fields.size(), 0);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const char* first = fields[k].data();
    const char* last = first + fields[k].size();
    const std::from_chars_result read = std::from_chars(first, last, values[k]);
    // from_chars stops at the first character it cannot use: "12.5" reads 12 and leaves read.ptr
    // on the dot, so the column is refused here and left to realColumn. A value beyond int64 fails
    // through read.ec.
    if (fields[k].empty() || read.ec != std::errc() || read.ptr != last) return std::nullopt;
  }
  return values;
}

std::optional<std::vector<double>> realColumn(const std::vector<std::string_view>& fields) {
  std::vector<double> values(fields.size(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k].empty()) continue;
    const char* first = fields[k].data();
    const char* last = first + fields[k].size();
    const std::from_chars_result read = std::from_chars(first, last, values[k]);
    if (read.ec != std::errc() || read.ptr != last) return std::nullopt;
  }
  return values;
}

namespace {

py::object columnArray(const std::vector<std::string_view>& fields) {
  if (auto whole = wholeColumn(fields)) {
    py::array_t<std::int64_t> column(static_cast<py::ssize_t>(whole->size()));
    std::copy(whole->begin(), whole->end(), column.mutable_data());
    return std::move(column);
  }
  // Whole numbers parse as doubles too, so this attempt has to come second or no column would
  // become int64.
  if (auto real = realColumn(fields)) {
    py::array_t<double> column(static_cast<py::ssize_t>(real->size()));
    std::copy(real->begin(), real->end(), column.mutable_data());
    return std::move(column);
  }
  py::list texts;
  for (const std::string_view field : fields) texts.append(py::str(field.data(), field.size()));
  // Without the object type NumPy would build a fixed-width text array.
  return py::module_::import("numpy").attr("array")(texts, "dtype"_a = "object");
}

}  // namespace

py::object tableObject(const std::string& text) {
  const std::optional<TableColumns> table = columnsOf(text);
  if (!table) throw std::runtime_error("nelvar: a table line with a wrong field count");
  py::dict columns;
  for (std::size_t k = 0; k < table->names.size(); ++k) {
    columns[py::str(table->names[k])] = columnArray(table->fields[k]);
  }
  try {
    return py::module_::import("pandas").attr("DataFrame")(columns);
  } catch (const py::error_already_set& error) {
    // Other Python errors, such as one raised by DataFrame itself, still reach the caller.
    if (!error.matches(PyExc_ImportError)) throw;
  }
  return std::move(columns);
}
