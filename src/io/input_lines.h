#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file read line by line, a chunk at a time, so that an input of any
// length costs a chunk and its longest line. Lines longer than `maxLineBytes`
// are refused rather than gathered without end.
class InputLines {
 public:
  InputLines(const std::string& path, std::size_t maxLineBytes);
  ~InputLines();
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The next line with its line end ('\n'), or without one if the file ends
  // first; false at the end of the file or after a failure (error() then
  // says what, on one line).
  bool next(std::string& line);
  const std::string& error() const { return error_; }
  // Lines handed out so far: the number of the last one.
  std::uint64_t lineNumber() const { return lineNumber_; }

 private:
  bool fill();

  std::string path_;
  std::size_t maxLineBytes_ = 0;
  int fd_ = -1;
  std::string buffer_;
  std::size_t at_ = 0;
  bool atEnd_ = false;
  std::uint64_t lineNumber_ = 0;
  std::string error_;
};
