#pragma once

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

// One line of the report, gathered and then written with one stream write
// and a flush, the bytes and flush that streaming each piece and std::endl
// would give. Numbers are plain decimal, a minus sign when negative.
class ReportLine {
 public:
  ReportLine() { text_.reserve(128); }

  ReportLine& text(std::string_view piece) {
    text_.append(piece);
    return *this;
  }
  ReportLine& character(char c) {
    text_.push_back(c);
    return *this;
  }
  ReportLine& number(std::int64_t value) {
    char digits[24] = {};
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text_.append(digits, end.ptr);
    return *this;
  }
  // Writes what was gathered and a line end, flushes, and starts anew.
  void end() {
    text_.push_back('\n');
    write();
  }
  // Writes what was gathered without a line end and flushes.
  void write() {
    std::cout.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    std::cout.flush();
    text_.clear();
  }

 private:
  std::string text_;
};
