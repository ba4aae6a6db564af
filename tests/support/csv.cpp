/*
 * Splits the programs' tables into text cells for the tests: csvRows takes lines from csvLines,
 * splits them with csvFields and pairs the cells with the header's names.
 */
#include "support/csv.h"

#include <gtest/gtest.h>

#include <sstream>

#include "io/fields.h"

std::vector<std::string> csvLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> csvFields(const std::string& line) {
  // The fields are views into line, so they are copied into strings before they are returned.
  const std::vector<std::string_view> fields = splitFields(withoutLineEnd(line));
  return {fields.begin(), fields.end()};
}

std::vector<std::map<std::string, std::string>> csvRows(const std::string& table) {
  const std::vector<std::string> lines = csvLines(table);
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> header = csvFields(lines[0]);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> fields = csvFields(lines[k]);
    EXPECT_EQ(fields.size(), header.size()) << lines[k];
    std::map<std::string, std::string>& row = rows.emplace_back();
    // Stops at the shorter of header and row, since the failed check above does not end the loop.
    for (std::size_t c = 0; c < header.size() && c < fields.size(); ++c) row[header[c]] = fields[c];
  }
  return rows;
}
