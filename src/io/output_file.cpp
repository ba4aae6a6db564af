#include "io/output_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "io/commit_journal.h"
#include "io/input_file.h"
#include "io/messages.h"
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
  if (ok() && kind_ == Kind::replaced) {
    const std::optional<native::FileIdentity> identity = native::identityOf(temporary_);
    if (identity) {
      fresh_ = *identity;
    } else {
      fail(errno);
    }
  }
  finished_ = true;
  if (ok()) return true;
  discard();
  return false;
}

bool OutputFile::canBePutInPlace() {
  if (temporary_.empty()) return true;
  const int why = native::whyNotReplaceable(target_);
  if (why != 0) {
    fail(why);
    return false;
  }
  const std::optional<native::FileIdentity> target = native::identityOf(target_);
  if (!target) return true;
  // A file mounted on the name can be neither swapped nor renamed over.
  if (native::isMountPoint(target_)) fail(EBUSY);
  if (target->type != native::FileIdentity::Type::regular) fail(EISDIR);
  old_ = *target;
  return ok();
}

CommitEntry OutputFile::entry() const {
  CommitEntry entry;
  entry.target = target_;
  entry.temporary = temporary_;
  entry.backup = temporary_ + "-old";
  entry.fresh = fresh_;
  entry.old = old_;
  return entry;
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

namespace {

const char* commitProgram = "nelvar";
thread_local std::vector<std::string>* commitNotes = nullptr;

std::string folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

void sayAll(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (commitNotes != nullptr) {
      commitNotes->push_back(line);
    } else {
      say(commitProgram, line);
    }
  }
}

}  // namespace

void setCommitProgram(const char* program) { commitProgram = program; }

CommitNotes::CommitNotes() : before_(commitNotes) { commitNotes = &lines_; }

CommitNotes::~CommitNotes() { commitNotes = before_; }

std::vector<std::string> CommitNotes::take() { return std::exchange(lines_, {}); }

std::vector<std::string> recoverCommits(const std::string& folder) {
  FolderLocks locks({folder});
  return recoverFolder(folder, locks, true);
}

bool commitTogether(const std::vector<OutputFile*>& outputs, std::string& error) {
  std::vector<OutputFile*> pending;
  for (OutputFile* output : outputs) {
    if (output != nullptr && !output->done_) pending.push_back(output);
  }
  // Files first: a held stream's bytes go out at its finish(), which only
  // comes once every file is complete and can be put in place.
  const auto streams = std::stable_partition(
      pending.begin(), pending.end(),
      [](const OutputFile* output) { return output->kind_ == OutputFile::Kind::replaced; });
  const std::vector<OutputFile*> files(pending.begin(), streams);
  const auto dropAll = [&](const OutputFile& failed) {
    error = failed.error();
    for (OutputFile* output : pending) output->discard();
    return false;
  };
  std::vector<std::string> folders;
  for (OutputFile* file : files) {
    if (!file->finish()) return dropAll(*file);
    folders.push_back(folderOf(file->target_));
  }
  FolderLocks locks(folders);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders) sayAll(recoverFolder(folder, locks, false));
  std::vector<CommitEntry> entries;
  for (OutputFile* file : files) {
    if (!file->canBePutInPlace()) return dropAll(*file);
    entries.push_back(file->entry());
  }
  CommitJournal journal;
  if (!entries.empty() && !journal.write(entries)) {
    files.front()->fail(errno);
    return dropAll(*files.front());
  }
  for (auto stream = streams; stream != pending.end(); ++stream) {
    if (!(*stream)->finish()) return dropAll(**stream);
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::error_code moved = moveIntoPlace(entries[k]);
    if (!moved) continue;
    files[k]->fail(moved.message());
    // From here the commit's own steps, by the files' identities, say which
    // name holds what.
    for (OutputFile* file : files) file->temporary_.clear();
    if (!undoCommit(entries)) journal.keep();
    return dropAll(*files[k]);
  }
  finishCommit(entries);
  for (OutputFile* output : pending) {
    output->temporary_.clear();
    output->done_ = true;
  }
  return true;
}
