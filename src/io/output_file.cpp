#include "io/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "io/input_file.h"
#include "io/native.h"

namespace {

constexpr std::size_t bufferSize = 1 << 16;
constexpr int symlinkHops = 40;

// The file a chain of symlinks ends at, which may not exist yet.
std::string resolvedTarget(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path current = path;
  for (int hop = 0; hop < symlinkHops; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) break;
    const fs::path next = fs::read_symlink(current, error);
    if (error) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current.string();
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const long long n = native::writeSome(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A new temporary beside `target`, created with 0666 so that the umask
// applies as to any new file, without changing the process's umask.
int createTemporary(const std::string& target, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary =
        target + ".tmp" + std::to_string(native::processId()) + "-" + std::to_string(attempt);
    const int fd = native::createNew(temporary);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) temporary.clear();
      return fd;
    }
  }
  temporary.clear();
  errno = EEXIST;
  return -1;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  buffer_.reserve(bufferSize);
  if (path == "-") {
    kind_ = Kind::standardOutput;
    fd_ = native::standardOutput;
    // The same bytes as a file named with -o, also on Windows.
    native::useBinaryMode(fd_);
    return;
  }
  namespace fs = std::filesystem;
  target_ = resolvedTarget(path);
  std::error_code statusError;
  const fs::file_status existing = fs::status(target_, statusError);
  const bool exists = fs::exists(existing);
  if (exists && fs::is_directory(existing)) {
    fail(EISDIR);
    return;
  }
  if ((exists && !fs::is_regular_file(existing)) || native::namesDevice(target_)) {
    kind_ = Kind::inPlace;
    fd_ = native::openForWriting(target_);
    if (fd_ < 0) fail(errno);
    return;
  }
  fd_ = createTemporary(target_, temporary_);
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  if (exists && !native::setPermissions(fd_, existing.permissions())) fail(errno);
}

OutputFile::~OutputFile() {
  if (!done_) discard();
}

void OutputFile::fail(int errorNumber) { fail(std::generic_category().message(errorNumber)); }

void OutputFile::fail(const std::string& reason) {
  if (!ok()) return;
  const std::string name = kind_ == Kind::standardOutput ? "standard output" : displayName(path_);
  error_ = "cannot write " + name + ": " + reason;
}

void OutputFile::closeDescriptor() {
  if (fd_ >= 0 && kind_ != Kind::standardOutput) native::close(fd_);
  fd_ = -1;
}

bool OutputFile::flush() {
  if (!ok()) return false;
  if (!writeAll(fd_, buffer_.data(), buffer_.size())) fail(errno);
  buffer_.clear();
  return ok();
}

bool OutputFile::write(std::string_view text) {
  if (!ok() || done_) return false;
  if (buffer_.size() + text.size() > bufferSize && !flush()) return false;
  if (text.size() >= bufferSize) {
    if (!writeAll(fd_, text.data(), text.size())) fail(errno);
    return ok();
  }
  buffer_.append(text);
  return true;
}

bool OutputFile::commit() {
  if (done_) return ok();
  if (flush() && kind_ != Kind::standardOutput && native::close(fd_) != 0) fail(errno);
  if (kind_ != Kind::standardOutput) fd_ = -1;
  if (ok() && !temporary_.empty()) {
    const std::error_code replaced = native::replace(temporary_, target_);
    if (replaced) fail(replaced.message());
  }
  if (!ok()) {
    discard();
    return false;
  }
  temporary_.clear();
  done_ = true;
  return true;
}

void OutputFile::discard() {
  closeDescriptor();
  if (!temporary_.empty()) native::remove(temporary_);
  temporary_.clear();
  buffer_.clear();
  done_ = true;
}
