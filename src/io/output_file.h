#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "io/commit_journal.h"
#include "io/native.h"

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
// (io/stop_signals.h) a write gives up instead of waiting on a reader. A
// descriptor that was closed when the tool started (io/tool_start.h), or that
// an output of this process holds, is refused: what is written to it would
// land in a file that took its number.
class OutputFile;
bool commitTogether(const std::vector<OutputFile*>& outputs, std::string& error);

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
  bool commit() {
    std::string ignored;
    return commitTogether({this}, ignored);
  }
  // Drops the output: removes the temporary, if any.
  void discard();

 private:
  friend bool commitTogether(const std::vector<OutputFile*>& outputs, std::string& error);
  enum class Kind { replaced, inPlace, descriptor };

  // The steps of a commit, once finish() succeeded: whether the output can
  // be put in place (its old file, if any, known then), and what the
  // commit's journal says of it.
  bool canBePutInPlace();
  CommitEntry entry() const;

  bool flush();
  bool put(const char* data, std::size_t size);
  bool releaseHeld();
  void fail(int errorNumber);
  void fail(const std::string& reason);
  void closeDescriptor();

  std::string path_;       // as given, for messages
  std::string target_;     // the file that ends up written (a symlink resolved)
  std::string temporary_;  // empty unless the output is replaced by rename
  // The new file and the file it replaces, once known.
  native::FileIdentity fresh_;
  native::FileIdentity old_;
  Kind kind_ = Kind::replaced;
  int fd_ = -1;
  bool finished_ = false;
  bool done_ = false;
  std::FILE* held_ = nullptr;
  std::string buffer_;
  std::string error_;
};

// Puts every output in place only once each is complete, and all or none of
// them: a failure in any (a full disk on the last write of one, a rename
// refused) leaves every existing file as it was. The outputs' folders are
// locked for the commit (another commit to them waits), and what a killed
// commit left there is finished or undone first (io/commit_journal.h),
// each said in one line (setCommitProgram()). Before the first output moves
// it checks that each can be replaced (the folder's permissions, a sticky
// folder's owner rule, a name that is a mount point or on another file
// system); the commit's journal is then written, and each existing file is
// swapped with its replacement in one step (renameat2 with RENAME_EXCHANGE
// on Linux) or, where the file system cannot swap, kept under a second name
// until every output is in place; a later failure puts every old file back.
// Should that fail too, the journal stays for the next commit there, or
// nelvar-scan --recover, to finish. False, with every output dropped and
// `error` saying what failed, when one fails. Null entries are skipped.
// What goes to a descriptor or in place (standard output, a FIFO) is out
// before the first rename (as it is written, or at finish() when held) and
// cannot be taken back.
bool commitTogether(const std::vector<OutputFile*>& outputs, std::string& error);

// The program that a commit's lines about an earlier commit are said by, on
// standard error ("nelvar-scan: recovered ..."); "nelvar" until set.
void setCommitProgram(const char* program);
// While one lives, the lines that this thread's commits say about earlier
// commits are kept for take() instead (Python turns them into warnings).
class CommitNotes {
 public:
  CommitNotes();
  ~CommitNotes();
  CommitNotes(const CommitNotes&) = delete;
  CommitNotes& operator=(const CommitNotes&) = delete;
  std::vector<std::string> take();

 private:
  std::vector<std::string> lines_;
  std::vector<std::string>* before_ = nullptr;
};
// Finishes or undoes what commits of processes that are gone left in
// `folder`, as a commit there does first: one line for each, and one for
// each commit left as it is (another machine's, or one under way).
std::vector<std::string> recoverCommits(const std::string& folder);
