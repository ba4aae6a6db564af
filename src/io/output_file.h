#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// An output written completely or not at all, streamed rather than held in
// memory. A regular file (new or existing) is written to a temporary beside
// it, named .nelvar-tmp-PID-N, and renamed into place by commit(); without
// commit() the temporary is removed and the old file is left as it was. An
// existing file's permission bits are kept; a new one gets 0666 less the
// umask. A symlink's target is written and the link kept; a loop of links is
// refused. An existing target that is not a regular file (a device, a FIFO)
// is written in place, never replaced; so is a descriptor that the process
// holds: "-" (standard output), /dev/stdout, /dev/fd/N, which keeps a file
// behind it opened for appending appended to. Once a stop signal was caught
// (io/stop_signals.h) a write gives up instead of waiting on a reader.
class OutputFile {
 public:
  // With `held`, what goes to a descriptor or is written in place (standard
  // output, a FIFO) is kept in an unnamed temporary file until finish(), so
  // that it too comes out only once the output is complete.
  explicit OutputFile(const std::string& path, bool held = false);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False once anything failed; error() then says what, on one line.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Appends to the output; false after a failure.
  bool write(std::string_view text);
  // Writes what is buffered and, for a file that is replaced, syncs and
  // closes the temporary: the output is complete, not yet in place. False,
  // with the temporary removed, when that fails.
  bool finish();
  // finish(), then puts the output in place; false, with the temporary
  // removed, when that fails.
  bool commit();
  // Drops the output: removes the temporary, if any.
  void discard();

 private:
  enum class Kind { replaced, inPlace, descriptor };

  bool flush();
  bool put(const char* data, std::size_t size);
  bool releaseHeld();
  void fail(int errorNumber);
  void fail(const std::string& reason);
  void closeDescriptor();

  std::string path_;       // as given, for messages
  std::string target_;     // the file that ends up written (a symlink resolved)
  std::string temporary_;  // empty unless the output is replaced by rename
  Kind kind_ = Kind::replaced;
  int fd_ = -1;
  bool finished_ = false;
  bool done_ = false;
  std::FILE* held_ = nullptr;
  std::string buffer_;
  std::string error_;
};

// Puts every output in place only once each is complete, so that a failure
// in any of them (a full disk on the last write of one) leaves every
// existing file as it was. False, with every output dropped and `error`
// saying what failed, when one fails. Null entries are skipped.
bool commitTogether(const std::vector<OutputFile*>& outputs, std::string& error);
