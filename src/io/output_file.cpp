#include "io/output_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "io/input_file.h"
#include "io/native.h"
#include "io/output_place.h"
#include "io/stop_signals.h"

namespace {

constexpr std::size_t bufferSize = 1 << 16;

// A stop asked for ends the wait on a reader: the handlers do not restart
// the call, and the check before each call catches a signal that came
// while part of a write went through.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    if (stopRequested()) {
      errno = EINTR;
      return false;
    }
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

// A FIFO's open waits for a reader, as long as no stop is asked for.
int openInPlace(const std::string& path) {
  for (;;) {
    const int fd = native::openForWriting(path);
    if (fd >= 0 || errno != EINTR || stopRequested()) return fd;
  }
}

// A new temporary beside `target`, created with 0666 so that the umask
// applies as to any new file, without changing the process's umask. Its
// name is short, so that a target's name of the system's longest still
// works, and tells whose it is: .nelvar-tmp-PID-N.
int createTemporary(const std::string& target, std::string& temporary) {
  const std::filesystem::path directory = std::filesystem::path(target).parent_path();
  const std::string stem = ".nelvar-tmp-" + std::to_string(native::processId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = (directory / (stem + std::to_string(attempt))).string();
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

// The descriptors that outputs of this process opened: a descriptor output
// that names one (/dev/fd/N, N closed when the tool started) would write into
// another output's file.
std::mutex outputDescriptorsLock;
std::vector<int> outputDescriptors;

int registered(int fd) {
  if (fd < 0) return fd;
  const std::lock_guard<std::mutex> lock(outputDescriptorsLock);
  outputDescriptors.push_back(fd);
  return fd;
}

int closeOutputDescriptor(int fd) {
  {
    const std::lock_guard<std::mutex> lock(outputDescriptorsLock);
    outputDescriptors.erase(std::remove(outputDescriptors.begin(), outputDescriptors.end(), fd),
                            outputDescriptors.end());
  }
  return native::close(fd);
}

bool openedByAnOutput(int fd) {
  const std::lock_guard<std::mutex> lock(outputDescriptorsLock);
  return std::find(outputDescriptors.begin(), outputDescriptors.end(), fd) !=
         outputDescriptors.end();
}

}  // namespace

OutputFile::OutputFile(const std::string& path, bool held) : path_(path) {
  buffer_.reserve(bufferSize);
  const OutputPlace place = placeOf(path);
  if (held && place.kind != OutputPlace::Kind::file && place.error.empty()) {
    held_ = std::tmpfile();
    if (held_ == nullptr) fail(errno);
  }
  if (place.kind == OutputPlace::Kind::descriptor) kind_ = Kind::descriptor;
  if (!place.error.empty()) {
    fail(place.error);
    return;
  }
  if (place.kind == OutputPlace::Kind::descriptor) {
    fd_ = place.descriptor;
    if (openedByAnOutput(fd_)) {
      fail(EBADF);
    } else if (!native::isOpenForWriting(fd_)) {
      fail(errno);
    }
    // The same bytes as a file named with -o, also on Windows.
    native::useBinaryMode(fd_);
    return;
  }
  target_ = place.path;
  if (place.kind == OutputPlace::Kind::inPlace) {
    kind_ = Kind::inPlace;
    fd_ = registered(openInPlace(target_));
    if (fd_ < 0) fail(errno);
    return;
  }
  fd_ = registered(createTemporary(target_, temporary_));
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  if (place.exists && !native::setPermissions(fd_, place.permissions)) fail(errno);
}

OutputFile::~OutputFile() {
  if (!done_) discard();
}

void OutputFile::fail(int errorNumber) { fail(std::generic_category().message(errorNumber)); }

void OutputFile::fail(const std::string& reason) {
  if (!ok()) return;
  const std::string name = path_ == "-" ? "standard output" : displayName(path_);
  error_ = "cannot write " + name + ": " + reason;
}

void OutputFile::closeDescriptor() {
  if (fd_ >= 0 && kind_ != Kind::descriptor) closeOutputDescriptor(fd_);
  fd_ = -1;
}

bool OutputFile::put(const char* data, std::size_t size) {
  if (held_ != nullptr) {
    if (std::fwrite(data, 1, size, held_) != size) fail(errno);
  } else if (!writeAll(fd_, data, size)) {
    fail(errno);
  }
  return ok();
}

bool OutputFile::flush() {
  if (!ok()) return false;
  put(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok();
}

// The held bytes, out to where they go at last.
bool OutputFile::releaseHeld() {
  std::FILE* const held = held_;
  held_ = nullptr;
  if (std::fflush(held) != 0 || std::fseek(held, 0, SEEK_SET) != 0) fail(errno);
  std::string chunk(bufferSize, '\0');
  while (ok()) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), held);
    if (n == 0) {
      if (std::ferror(held) != 0) fail(EIO);
      break;
    }
    put(chunk.data(), n);
  }
  std::fclose(held);
  return ok();
}

bool OutputFile::write(std::string_view text) {
  if (!ok() || done_ || finished_) return false;
  if (buffer_.size() + text.size() > bufferSize && !flush()) return false;
  if (text.size() >= bufferSize) return put(text.data(), text.size());
  buffer_.append(text);
  return true;
}

bool OutputFile::finish() {
  if (done_ || finished_) return ok();
  // A disk that fills at write-back, or a network file system, tells only
  // here: before the rename, while the old file is still in place.
  if (flush() && kind_ == Kind::replaced && native::syncToDisk(fd_) != 0) fail(errno);
  if (held_ != nullptr && ok()) releaseHeld();
  if (fd_ >= 0 && kind_ != Kind::descriptor && closeOutputDescriptor(fd_) != 0) fail(errno);
  if (kind_ != Kind::descriptor) fd_ = -1;
  finished_ = true;
  if (ok()) return true;
  discard();
  return false;
}

bool OutputFile::canBePutInPlace() {
  if (temporary_.empty()) return true;
  const int why = native::whyNotReplaceable(target_);
  if (why != 0) fail(why);
  return ok();
}

bool OutputFile::putInPlace() {
  if (temporary_.empty()) return true;
  std::error_code error = native::exchange(temporary_, target_);
  if (!error) {
    swapped_ = true;
    return true;
  }
  // No file to swap with (a new name), or no way to swap: a plain rename.
  const bool targetMissing = error == std::errc::no_such_file_or_directory;
  if (error == std::errc::function_not_supported || targetMissing) {
    error = native::replace(temporary_, target_);
    if (!error) {
      placedNew_ = targetMissing;
      temporary_.clear();
      return true;
    }
  }
  fail(error.message());
  return false;
}

void OutputFile::takeBack() {
  // Should the swap back fail, the old file stays under the temporary's name
  // rather than be removed with it.
  if (swapped_ && native::exchange(temporary_, target_)) temporary_.clear();
  swapped_ = false;
  if (placedNew_) {
    native::remove(target_);
    placedNew_ = false;
  }
}

void OutputFile::settle() {
  swapped_ = false;
  placedNew_ = false;
  if (!temporary_.empty()) native::remove(temporary_);
  temporary_.clear();
  done_ = true;
}

void OutputFile::discard() {
  if (held_ != nullptr) std::fclose(held_);
  held_ = nullptr;
  closeDescriptor();
  if (!temporary_.empty()) native::remove(temporary_);
  temporary_.clear();
  buffer_.clear();
  done_ = true;
}

bool commitTogether(const std::vector<OutputFile*>& outputs, std::string& error) {
  std::vector<OutputFile*> pending;
  for (OutputFile* output : outputs) {
    if (output != nullptr && !output->done_) pending.push_back(output);
  }
  // Files first: a held stream's bytes go out at its finish(), which only
  // comes once every file is complete and can be put in place.
  std::stable_partition(pending.begin(), pending.end(), [](const OutputFile* output) {
    return output->kind_ == OutputFile::Kind::replaced;
  });
  const auto dropAll = [&](const OutputFile& failed) {
    error = failed.error();
    for (OutputFile* output : pending) output->discard();
    return false;
  };
  for (OutputFile* output : pending) {
    if (!output->finish() || !output->canBePutInPlace()) return dropAll(*output);
  }
  for (std::size_t k = 0; k < pending.size(); ++k) {
    if (pending[k]->putInPlace()) continue;
    for (std::size_t back = k; back-- > 0;) pending[back]->takeBack();
    return dropAll(*pending[k]);
  }
  for (OutputFile* output : pending) output->settle();
  return true;
}
