/*
 * Hands out a file's lines from a buffer that fill() tops up by at most 64 KiB a call. The bytes
 * from at_ on are not yet handed out; fill() drops those before it, so offsets into the buffer do
 * not outlive that call. The first failure stays in error_ and ends every later next().
 */
#include "io/input_lines.h"

#include <cerrno>
#include <cstring>

#include "io/input_file.h"
#include "io/native.h"

InputLines::InputLines(const std::string& path, std::size_t maxLineBytes)
    : path_(path), maxLineBytes_(maxLineBytes), fd_(native::openForReading(path)) {
  const auto failed = [this](int errorNumber) {
    error_ = "cannot read " + displayName(path_) + ": " + std::strerror(errorNumber);
  };
  if (fd_ < 0) {
    failed(errno);
  } else if (native::isDirectory(fd_)) {
    failed(EISDIR);
  }
}

InputLines::~InputLines() {
  if (fd_ >= 0) native::close(fd_);
}

bool InputLines::fill() {
  buffer_.erase(0, at_);
  at_ = 0;
  char chunk[1 << 16];
  while (true) {
    const long long n = native::readSome(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = "cannot read " + displayName(path_) + ": " + std::strerror(errno);
      return false;
    }
    // The end of the file is a success too: nothing is appended and atEnd_ stops the loop in
    // next().
    if (n == 0) atEnd_ = true;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

bool InputLines::next(std::string& line) {
  if (!error_.empty()) return false;
  const auto tooLong = [this] {
    error_ = displayName(path_) + ":" + std::to_string(lineNumber_ + 1) + ": longer than " +
             std::to_string(maxLineBytes_) + " bytes";
    return false;
  };
  std::size_t end = buffer_.find('\n', at_);
  while (end == std::string::npos && !atEnd_) {
    if (buffer_.size() - at_ > maxLineBytes_) return tooLong();
    // The unread bytes move to the front in fill(), so their count is where the new ones begin,
    // and nothing is searched twice.
    const std::size_t searched = buffer_.size() - at_;
    if (!fill()) return false;
    end = buffer_.find('\n', searched);
  }
  if (end == std::string::npos) {
    if (at_ == buffer_.size()) return false;
    end = buffer_.size() - 1;
  }
  if (end - at_ > maxLineBytes_) return tooLong();
  line.assign(buffer_, at_, end + 1 - at_);
  at_ = end + 1;
  ++lineNumber_;
  return true;
}
