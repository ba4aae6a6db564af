#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

// One line of the report, gathered and then written with one stream write
// and a flush, the bytes and flush that streaming each piece and std::endl
// would give. Numbers are plain decimal, a minus sign when negative. Lines
// longer than the buffer on the stack (rows of wide lattices) move to the heap.
class ReportLine {
 public:
  ReportLine() = default;

  ReportLine& text(std::string_view piece) {
    append(piece.data(), piece.size());
    return *this;
  }
  ReportLine& character(char c) {
    append(&c, 1);
    return *this;
  }
  ReportLine& number(std::int64_t value) {
    char digits[24] = {};
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    append(digits, static_cast<std::size_t>(end.ptr - digits));
    return *this;
  }
  // Writes what was gathered and a line end, flushes, and starts anew.
  void end() {
    character('\n');
    write();
  }
  // Writes what was gathered without a line end and flushes.
  void write() {
    if (long_.empty()) {
      std::cout.write(short_, static_cast<std::streamsize>(size_));
    } else {
      long_.append(short_, size_);
      std::cout.write(long_.data(), static_cast<std::streamsize>(long_.size()));
      long_.clear();
    }
    std::cout.flush();
    size_ = 0;
  }

 private:
  void append(const char* piece, std::size_t count) {
    if (size_ + count > sizeof short_) {
      long_.append(short_, size_);
      size_ = 0;
      if (count > sizeof short_) {
        long_.append(piece, count);
        return;
      }
    }
    std::memcpy(short_ + size_, piece, count);
    size_ += count;
  }

  char short_[256] = {};
  std::size_t size_ = 0;
  std::string long_;
};
