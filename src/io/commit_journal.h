#pragma once

#include <string>
#include <vector>

#include "io/native.h"

// The commit's journal: what lets a commit of several outputs be finished
// or undone after its process was killed at any point (kill -9, a node
// lost). Before the first output moves, a journal .nelvar-commit-PID-N is
// written beside the outputs (one in each folder they go to, all alike),
// naming the machine and process, and for each output its name, its new
// file and the old file it replaces, by name and identity (device and
// inode). Every step that follows can then be told from the files
// themselves: an output whose name holds its new file has moved. Once all
// have moved the commit is finished; before that it is undone, each old file
// put back. The journals go last.
//
// An output replaces its old file by a swap (RENAME_EXCHANGE), after which
// the new file's temporary name holds the old one; where the file system
// cannot swap (FUSE answers EINVAL), the old file first gets a second name,
// the backup, and the new one is renamed over it. Either way the old file
// is whole under a name of the commit until the commit is over.

struct CommitEntry {
  std::string target;     // the output's name, links resolved
  std::string temporary;  // the new file, .nelvar-tmp-PID-N
  // The old file's second name, used where there is no swap.
  std::string backup;
  native::FileIdentity fresh;
  // The file `target` held when the commit began; no file (0) when the name
  // was free.
  native::FileIdentity old;
  bool replaces() const { return old.file != 0; }
};

// Advisory locks on the folders of a commit, held for the commit, so that
// two commits to the same names do not interleave: taken in one order
// (the folders' names sorted), so that two commits never wait on each other.
class FolderLocks {
 public:
  explicit FolderLocks(std::vector<std::string> folders);
  ~FolderLocks();
  FolderLocks(const FolderLocks&) = delete;
  FolderLocks& operator=(const FolderLocks&) = delete;

  // Whether the folder is locked now, taking its lock if nobody holds it.
  bool take(const std::string& folder);

 private:
  std::vector<std::string> folders_;
  std::vector<int> locks_;
};

// The journals of one commit; removed by remove() (or the destructor).
class CommitJournal {
 public:
  CommitJournal() = default;
  ~CommitJournal() { remove(); }
  CommitJournal(const CommitJournal&) = delete;
  CommitJournal& operator=(const CommitJournal&) = delete;

  // Writes, syncs and closes a journal of `entries` in each of their
  // folders; false with errno set (no journal left) when one fails.
  bool write(const std::vector<CommitEntry>& entries);
  void remove();
  // Leaves the journals for a later recovery.
  void keep() { names_.clear(); }

 private:
  std::vector<std::string> names_;
};

// Puts one output's new file in place, its old file kept as the commit
// needs it; an error when the move failed (nothing moved then).
std::error_code moveIntoPlace(const CommitEntry& entry);
// Once every output moved: removes the old files.
void finishCommit(const std::vector<CommitEntry>& entries);
// Before that: gives each name back its old file (or no file) where it holds
// the commit's new one, and removes the new files. A name that holds neither
// (another writer's file) is left alone. False when some step failed and
// a file of the commit is left under a name of its own (the journal then
// stays, for a later recovery).
bool undoCommit(const std::vector<CommitEntry>& entries);

// Finishes or undoes each commit in `folder` whose process is gone, its
// other folders locked too (a commit whose folder another process holds is
// left for later); one line for each, as "recovered FOLDER: ...". A commit
// of a process on another machine (a cluster's shard on a shared folder) is
// reported, never touched: with `reportAll` always, else once its journal is
// a minute old (before, it may be a commit under way). With `reportAll` a
// commit of a process that runs here is reported too. `locks` holds `folder`.
std::vector<std::string> recoverFolder(const std::string& folder, FolderLocks& locks,
                                       bool reportAll);
