#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pybind11/pybind11.h>

// A CSV table as the scan writes it (a header line, then one line per row,
// no quoting), split into named columns of fields. The fields point into
// the text, which must outlive them.
struct TableColumns {
  std::vector<std::string> names;
  std::vector<std::vector<std::string_view>> fields;  // per column, per row
};

// Null when a line has another number of fields than the header.
std::optional<TableColumns> columnsOf(std::string_view text);

// A column as whole numbers, when every field is one.
std::optional<std::vector<std::int64_t>> wholeColumn(const std::vector<std::string_view>& fields);
// A column as numbers, an empty field as NaN (as pandas reads it), when
// every other field is a number.
std::optional<std::vector<double>> realColumn(const std::vector<std::string_view>& fields);

// The table as pandas would read the program's file: whole-number columns
// as int64, other numbers as float64 (an empty field NaN), anything else as
// str; a DataFrame, or a dict of NumPy arrays where pandas is missing.
pybind11::object tableObject(const std::string& text);
