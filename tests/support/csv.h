#pragma once

#include <map>
#include <string>
#include <vector>

// CSV as the tools write it (no quoting), read for checks: lines without
// their line ends, fields as the tools' own splitter gives them, and a
// table's rows by column name.
std::vector<std::string> csvLines(const std::string& text);
std::vector<std::string> csvFields(const std::string& line);
// Each row after the header as column name -> text; a row of another
// number of fields than the header fails the test.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& table);
