/*
 * Writes and reads back the journals of multi-file commits, moves the outputs into place, and
 * settles commits whose process died. The order matters: folder locks first, then the journal,
 * then the moves, then finishing or undoing, and the journals last. Recovery reads the journals
 * found in a folder, passes over those of other machines and running processes, locks the folders
 * concerned and hands the entries to the same finish and undo functions. These keep no record of
 * progress: they compare the file identity now under a name with the identities in the entry, so
 * they can be run again after a partial attempt.
 */
#include "io/commit_journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "io/input_file.h"

namespace fs = std::filesystem;

namespace {

// write() builds its file names on this stem; recoverFolder finds them by it, and pidInName cuts
// it off to reach the process number.
constexpr const char* journalStem = ".nelvar-commit-";
// Compared whole by readJournal: a non-empty file with another first line is passed over and left
// in place.
constexpr const char* journalHeader = "nelvar commit journal 1";
// A journal names a few outputs; anything longer is not one of ours.
constexpr std::size_t journalBytes = 1 << 20;

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// A name as one blank-free field: bytes up to the blank, DEL and % as %XX.
std::string escaped(const std::string& text) {
  // Upper case, because unescaped() accepts no lower-case digits. "a b%" becomes "a%20b%25".
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte keeps values from 0x80 up, as in UTF-8 names, from comparing as negative;
    // they pass through unescaped.
    if (byte <= ' ' || byte == 0x7f || c == '%') {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescaped(const std::string& field) {
  std::string out;
  for (std::size_t k = 0; k < field.size(); ++k) {
    if (field[k] != '%') {
      out += field[k];
      continue;
    }
    // Two digits must follow the %: in "%4" k + 2 is 2, the size, and the field is refused, while
    // "%41" has size 3 and gives "A".
    if (k + 2 >= field.size()) return std::nullopt;
    const std::string hex = field.substr(k + 1, 2);
    if (hex.size() != 2 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos)
      return std::nullopt;
    out += static_cast<char>(std::stoi(hex, nullptr, 16));
    k += 2;
  }
  return out;
}

std::string identityText(const native::FileIdentity& identity) {
  return std::to_string(identity.device) + " " + std::to_string(identity.file);
}

// File number 0 stands for no file and matches nothing, so an entry that replaces no old file
// never has one found for it.
bool holds(const std::string& name, const native::FileIdentity& identity) {
  if (identity.file == 0) return false;
  const std::optional<native::FileIdentity> now = native::identityOf(name);
  return now && *now == identity;
}

// Looks at the name itself without following a link, so a dangling link counts as a taken name. A
// status that cannot be read counts as absent.
bool exists(const std::string& name) {
  std::error_code error;
  return fs::exists(fs::symlink_status(name, error));
}

// Removes `name` if it is the file `identity`, never another.
void removeIfIt(const std::string& name, const native::FileIdentity& identity) {
  if (!name.empty() && holds(name, identity)) native::remove(name);
}

// A journal as read back.
struct Journal {
  std::string host;
  int pid = 0;
  // Process numbers are used again, so the number is kept together with the time its process
  // started.
  std::uint64_t start = 0;
  std::vector<std::string> journals;
  std::vector<CommitEntry> entries;
  // Written whole: without its last line, no output moved yet.
  bool complete = false;
};

// One record per line, its kind first and its fields parted by single blanks, which escaped()
// keeps out of the names. The journal lines list the commit's journals in its other folders too,
// so that recovery from one folder can remove them together.
std::string journalText(const std::vector<CommitEntry>& entries,
                        const std::vector<std::string>& journals) {
  std::string text = std::string(journalHeader) + "\n";
  const int pid = native::processId();
  text += "process " + escaped(native::hostName()) + " " + std::to_string(pid) + " " +
          std::to_string(native::processStart(pid)) + "\n";
  for (const std::string& journal : journals) text += "journal " + escaped(journal) + "\n";
  for (const CommitEntry& entry : entries) {
    // An empty backup is written as "-": an empty field would vanish when the line is read by
    // blanks. readEntry turns it back.
    text += "output " + identityText(entry.fresh) + " " + identityText(entry.old) + " " +
            escaped(entry.target) + " " + escaped(entry.temporary) + " " +
            escaped(entry.backup.empty() ? "-" : entry.backup) + "\n";
  }
  return text + "end\n";
}

// Too few fields or a bad number put the stream in a failed state, and a bad escape gives nullopt;
// either refuses the line. The names are set only once the whole line has proved good.
bool readEntry(std::istringstream& fields, CommitEntry& entry) {
  std::string target;
  std::string temporary;
  std::string backup;
  fields >> entry.fresh.device >> entry.fresh.file >> entry.old.device >> entry.old.file >>
      target >> temporary >> backup;
  const std::optional<std::string> a = unescaped(target);
  const std::optional<std::string> b = unescaped(temporary);
  const std::optional<std::string> c = unescaped(backup);
  if (!fields || !a || !b || !c) return false;
  entry.target = *a;
  entry.temporary = *b;
  entry.backup = *c == "-" ? "" : *c;
  return true;
}

// What a journal's file says; nullopt when it is no journal of ours.
std::optional<Journal> readJournal(const std::string& name) {
  std::string error;
  const std::optional<std::string> text = readBounded(name, journalBytes, error);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  Journal journal;
  // An empty file is a journal created but not yet filled. It comes back with no entries and no
  // host, so recoverFolder treats it as this machine's and takes the process number from its name.
  if (text->empty()) return journal;
  if (!std::getline(lines, line) || line != journalHeader) return std::nullopt;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "end") {
      journal.complete = true;
      break;
    }
    std::string value;
    if (kind == "process") {
      fields >> value >> journal.pid >> journal.start;
      journal.host = unescaped(value).value_or("");
    } else if (kind == "journal") {
      fields >> value;
      if (const std::optional<std::string> path = unescaped(value))
        journal.journals.push_back(*path);
    } else if (kind == "output") {
      CommitEntry entry;
      // Reading stops at a damaged output line with complete still false, so recover() takes the
      // undoing branch.
      if (!readEntry(fields, entry)) break;
      journal.entries.push_back(entry);
    }
  }
  return journal;
}

// A journal name's process number: .nelvar-commit-PID-N.
int pidInName(const std::string& leaf) {
  const std::string rest = leaf.substr(std::string(journalStem).size());
  const std::size_t dash = rest.find('-');
  // At most nine digits are taken, so the largest number, 999999999, fits an int and stoi cannot
  // overflow.
  if (dash == 0 || dash == std::string::npos ||
      rest.substr(0, dash).find_first_not_of("0123456789") != std::string::npos || dash > 9)
    return 0;
  return std::stoi(rest.substr(0, dash));
}

std::string plural(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

// Repeated folders are dropped after the sort, so that a folder shared by several outputs is
// locked once. folders_ and locks_ grow side by side, one lock for each folder.
FolderLocks::FolderLocks(std::vector<std::string> folders) {
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders) {
    folders_.push_back(folder);
    locks_.push_back(native::lockFolder(folder, true));
  }
}

FolderLocks::~FolderLocks() {
  for (const int lock : locks_) native::unlockFolder(lock);
}

bool FolderLocks::take(const std::string& folder) {
  // A folder already held answers true without a second lock, which lets recovery ask for the
  // folder it is working in.
  if (std::find(folders_.begin(), folders_.end(), folder) != folders_.end()) return true;
  const int lock = native::lockFolder(folder, false);
  // Only -2 refuses the folder. Any other answer is kept beside it and handed to unlockFolder by
  // the destructor.
  if (lock == -2) return false;
  folders_.push_back(folder);
  locks_.push_back(lock);
  return true;
}

bool CommitJournal::write(const std::vector<CommitEntry>& entries) {
  std::vector<std::string> folders;
  folders.reserve(entries.size());
  for (const CommitEntry& entry : entries) folders.push_back(folderOf(entry.target));
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  std::vector<int> descriptors;
  const std::string stem = journalStem + std::to_string(native::processId()) + "-";
  for (const std::string& folder : folders) {
    int fd = -1;
    // The number at the end of the name goes up only while the name is taken (EEXIST); any other
    // error gives up at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      const std::string name = (fs::path(folder) / (stem + std::to_string(attempt))).string();
      fd = native::createNew(name);
      // Noted as soon as the file exists, so that remove() also clears a journal whose writing
      // fails later.
      if (fd >= 0) names_.push_back(name);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) break;
    descriptors.push_back(fd);
  }
  bool written = descriptors.size() == folders.size();
  // Built after the files are created, since the text lists the names of all of them.
  const std::string text = journalText(entries, names_);
  for (const int fd : descriptors) {
    // One write: a journal is whole or, without its last line, names a
    // commit that moved nothing yet.
    written = written && native::writeSome(fd, text.data(), text.size()) ==
                             static_cast<long long>(text.size());
    // The text has to reach the disk before write() reports success, because the moves that follow
    // rely on it for recovery.
    written = written && native::syncToDisk(fd) == 0;
    const int saved = errno;
    // close stands first in the condition so that the descriptor is closed even after an earlier
    // failure.
    written = native::close(fd) == 0 && written;
    if (!written && errno == 0) errno = saved;
  }
  if (!written) {
    // remove() may change errno, so the cause is saved across it. A short write may set none, and
    // EIO then stands in.
    const int saved = errno;
    remove();
    errno = saved == 0 ? EIO : saved;
  }
  return written;
}

void CommitJournal::remove() {
  for (const std::string& name : names_) native::remove(name);
  // With the list empty, a second call, such as the destructor's, removes nothing.
  names_.clear();
}

// With no old file a plain rename is enough. Otherwise a swap is tried first, and the way through
// the backup name is taken only where swapping is not supported.
std::error_code moveIntoPlace(const CommitEntry& entry) {
  if (!entry.replaces()) return native::replace(entry.temporary, entry.target);
  const std::error_code swapped = native::exchange(entry.temporary, entry.target);
  // Success leaves here too: an empty error code differs from function_not_supported, and is
  // returned below as no error.
  if (swapped != std::errc::function_not_supported) {
    // The old file went away meanwhile: the name is free.
    if (swapped == std::errc::no_such_file_or_directory)
      return native::replace(entry.temporary, entry.target);
    return swapped;
  }
  // The link gives the old file its second name while the target keeps it, so the rename below
  // replaces the target without a gap.
  if (const std::error_code error = native::linkName(entry.target, entry.backup)) {
    // No second name for a file here: the old file is moved aside instead,
    // and for a moment the name is free.
    if (error == std::errc::file_exists) return error;
    if (const std::error_code moved = native::replace(entry.target, entry.backup)) return moved;
  }
  if (const std::error_code error = native::replace(entry.temporary, entry.target)) {
    // The target is missing only if the old file was moved aside above, so it is moved back.
    if (!exists(entry.target)) native::replace(entry.backup, entry.target);
    // The backup goes only once the target is seen to hold the old file again; otherwise it may be
    // the last copy.
    if (holds(entry.target, entry.old)) removeIfIt(entry.backup, entry.old);
    return error;
  }
  return {};
}

// After a swap the old file is under the temporary name, after the fallback under the backup. The
// identity check lets both be tried without knowing which way was taken.
void finishCommit(const std::vector<CommitEntry>& entries) {
  for (const CommitEntry& entry : entries) {
    removeIfIt(entry.temporary, entry.old);
    removeIfIt(entry.backup, entry.old);
  }
}

namespace {

// The old file back in place from whichever name of the commit holds it.
void restoreOld(const CommitEntry& entry) {
  for (const std::string& copy : {entry.temporary, entry.backup}) {
    if (!holds(copy, entry.old)) continue;
    // A swap back keeps the name taken throughout.
    if (native::exchange(copy, entry.target)) native::replace(copy, entry.target);
    return;
  }
}

// A target holding the new file gets its old file back, or is removed if there was none. A missing
// target means the old file had been moved aside, and it is restored too. Any other file under the
// name stays.
void undoOne(const CommitEntry& entry) {
  if (holds(entry.target, entry.fresh)) {
    if (entry.replaces()) {
      restoreOld(entry);
    } else {
      native::remove(entry.target);
    }
  } else if (entry.replaces() && !exists(entry.target)) {
    restoreOld(entry);
  }
  // The new file may be under the temporary name, because it never moved or was swapped back
  // there, or under the backup after a swap with that.
  removeIfIt(entry.temporary, entry.fresh);
  removeIfIt(entry.backup, entry.fresh);
  // The old file is in place again (the backup was a second name of it), or
  // another writer's file took the name since: no copy of it is needed.
  if (exists(entry.target) && !holds(entry.target, entry.fresh)) {
    removeIfIt(entry.temporary, entry.old);
    removeIfIt(entry.backup, entry.old);
  }
}

}  // namespace

bool undoCommit(const std::vector<CommitEntry>& entries) {
  bool undone = true;
  // Last output first, the reverse of the order in which the entries are listed.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    undoOne(*entry);
    const CommitEntry& e = *entry;
    // An old file still under a commit name while its target does not hold it counts as not
    // undone: the journal must stay, since it tells where that file is.
    const bool oldKept = e.replaces() && !holds(e.target, e.old) &&
                         (holds(e.temporary, e.old) || holds(e.backup, e.old));
    undone = undone && !holds(e.target, e.fresh) && !holds(e.temporary, e.fresh) && !oldKept;
  }
  return undone;
}

namespace {

bool allMoved(const std::vector<CommitEntry>& entries) {
  return std::all_of(entries.begin(), entries.end(),
                     [](const CommitEntry& entry) { return holds(entry.target, entry.fresh); });
}

// Takes the folders of the outputs and of the journals, and stops at the first one held elsewhere.
// Locks taken up to then stay with `locks` until it is destroyed.
bool lockedAll(const Journal& journal, FolderLocks& locks) {
  std::vector<std::string> folders;
  for (const CommitEntry& entry : journal.entries) folders.push_back(folderOf(entry.target));
  for (const std::string& name : journal.journals) folders.push_back(folderOf(name));
  std::sort(folders.begin(), folders.end());
  return std::all_of(folders.begin(), folders.end(),
                     [&](const std::string& folder) { return locks.take(folder); });
}

// Finishes or undoes the commit of one journal whose process is gone. An
// undo that fails somewhere (a file system gone read-only) keeps the
// journals for the next recovery.
std::string recover(const std::string& folder, const std::string& name, const Journal& journal) {
  // Both conditions are needed: a journal cut short may list fewer outputs than the commit has,
  // and with none listed allMoved is true.
  const bool finish = journal.complete && allMoved(journal.entries);
  bool done = true;
  if (finish) {
    finishCommit(journal.entries);
  } else {
    done = undoCommit(journal.entries);
  }
  if (done) {
    // Journals go after the outputs are settled, so that a kill in between leaves them for another
    // run. The journal just read is removed by its own name as well, since one cut short may not
    // list itself.
    for (const std::string& other : journal.journals) native::remove(other);
    native::remove(name);
  }
  const std::string who = journal.pid > 0 ? "process " + std::to_string(journal.pid) : "a process";
  const std::string what = "the commit of " + plural(journal.entries.size(), "output") + " that " +
                           who + " left unfinished";
  if (!done)
    return displayName(folder) + ": " + what +
           " could not be undone wholly; left for the next recovery";
  return "recovered " + displayName(folder) + ": " + what + ", " +
         (finish ? "finished (its new files in place)" : "undone (the old files back)");
}

// Whether a journal has been there long enough that the commit that wrote
// it, on another machine, can be taken to have ended: a commit takes a
// moment, and a line on every commit beside a neighbour's would be noise.
bool stale(const std::string& name) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(name, error);
  // A time that cannot be read counts as not stale, so the journal goes unreported unless
  // reportAll is set.
  return !error && fs::file_time_type::clock::now() - written > std::chrono::minutes(1);
}

}  // namespace

std::vector<std::string> recoverFolder(const std::string& folder, FolderLocks& locks,
                                       bool reportAll) {
  // The names are gathered before any is handled, because recover() removes files from the folder
  // being listed. A folder that cannot be opened gives an empty list.
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator(folder, error)) {
    const std::string leaf = item.path().filename().string();
    if (leaf.rfind(journalStem, 0) == 0) names.push_back(item.path().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> lines;
  const std::string host = native::hostName();
  for (const std::string& name : names) {
    if (!exists(name)) continue;  // removed with a journal of the same commit
    const std::optional<Journal> journal = readJournal(name);
    if (!journal) continue;
    const std::string leaf = fs::path(name).filename().string();
    // The number in the file name serves when the journal holds no process line.
    const int pid = journal->pid > 0 ? journal->pid : pidInName(leaf);
    const bool ours = journal->host.empty() || journal->host == host;
    if (!ours) {
      if (!reportAll && !stale(name)) continue;
      lines.push_back(displayName(folder) + ": a commit of process " + std::to_string(pid) +
                      " on " + displayName(journal->host) +
                      " is unfinished; left as it is, for that machine to recover");
      continue;
    }
    // A commit of this very process or of one still running is under way and must not be touched.
    if (pid == native::processId() || native::processRuns(pid, journal->start)) {
      if (reportAll) {
        lines.push_back(displayName(folder) + ": process " + std::to_string(pid) +
                        " is committing there; left as it is");
      }
      continue;
    }
    // If one of its folders is locked elsewhere, the journal stays without a line and a later call
    // can take it up.
    if (lockedAll(*journal, locks)) lines.push_back(recover(folder, name, *journal));
  }
  return lines;
}
