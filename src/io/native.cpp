/*
 * Gives the program its file, process and terminal calls, with one half for Windows and one for
 * POSIX, and a shared tail that compiles on both. The functions named real... fill the constant
 * table `real`, and `inUse` starts as a copy of it. Opening, creating, closing, reading, writing,
 * syncing, renaming and swapping go through `inUse`, so a change made through systemCalls()
 * reaches every later call of these. Identities, permissions, locks and process checks ask the
 * system directly. Failures mostly travel in errno, which a caller must read before making another
 * call.
 */
#include "io/native.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "io/system_calls.h"
#include "io/windows_api.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

namespace fs = std::filesystem;

namespace native {

#ifdef _WIN32

namespace {

// Windows calls take int counts; longer writes and reads go in pieces.
unsigned int chunk(std::size_t size) {
  // A size below INT_MAX passes unchanged and anything else becomes 1 << 30, which still fits an
  // int. A write of 3 GiB thus moves at most 1 GiB per call, and the caller has to loop, as
  // writeAll() does.
  return static_cast<unsigned int>(size < INT_MAX ? size : std::size_t{1} << 30);
}

// The descriptor still owns the handle, so it must not go to CloseHandle(). A closed descriptor
// gives -1, which is INVALID_HANDLE_VALUE, the value callers test for.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int realOpenForReading(const std::string& path) {
  return _wopen(fs::path(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int realOpenForWriting(const std::string& path) {
  // Without _O_CREAT a missing name fails instead of becoming a new file.
  return _wopen(fs::path(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

int realCreateNew(const std::string& path) {
  // _O_EXCL makes a taken name fail with EEXIST, on which createTemporary() moves on to its next
  // number.
  return _wopen(fs::path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

int realClose(int fd) { return _close(fd); }

int realSyncToDisk(int fd) { return _commit(fd); }

long long realReadSome(int fd, char* data, std::size_t size) {
  return _read(fd, data, chunk(size));
}

long long realWriteSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, chunk(size));
}

// Windows has no call that swaps two names.
std::error_code realExchange(const std::string& /*a*/, const std::string& /*b*/) {
  // The same code as the POSIX half gives where swapping is not supported, so callers need to test
  // for only one.
  return std::make_error_code(std::errc::function_not_supported);
}

}  // namespace

void useBinaryMode(int fd) { _setmode(fd, _O_BINARY); }

bool isOpenForWriting(int fd) { return _get_osfhandle(fd) != -1; }

bool isDirectory(int fd) {
  struct _stat64 status {};
  return _fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

// True, because the OutputFile constructor takes false for a failed output.
bool setPermissions(int /*fd*/, fs::perms /*permissions*/) { return true; }

namespace {

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  FileIdentity identity;
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_PIPE:
      // A pipe has no file index; its handle tells it apart for as long as
      // it is open.
      identity.type = FileIdentity::Type::stream;
      identity.file = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
      return identity;
    default:
      // Device and file numbers stay 0 here; only the type says anything.
      identity.type = FileIdentity::Type::device;
      return identity;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) {
    // The Windows call does not set errno, from which callers make their message, so it is set by
    // hand.
    errno = EACCES;
    return std::nullopt;
  }
  identity.device = information.dwVolumeSerialNumber;
  // Joins two 32-bit halves: high 1 and low 2 give 4294967298. Widening before the shift keeps the
  // high half from being lost.
  identity.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    identity.type = FileIdentity::Type::directory;
  return identity;
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
  // Access 0 asks for no reading or writing, only for what can be known about the file. Sharing
  // everything avoids getting in the way of others that have it open, and
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened at all.
  const HANDLE file =
      CreateFileW(fs::path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // ENOENT has to stay distinct, since it stands for a name not yet taken; every other reason
    // becomes EACCES.
    errno = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return std::nullopt;
  }
  const std::optional<FileIdentity> identity = identityOfHandle(file);
  CloseHandle(file);
  return identity;
}

std::optional<FileIdentity> identityOf(int fd) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return std::nullopt;
  }
  return identityOfHandle(handle);
}

int descriptorNamed(const std::string& /*directory*/, const std::string& /*name*/) { return -1; }

int whyNotReplaceable(const std::string& /*target*/) { return 0; }

bool isMountPoint(const std::string& /*path*/) { return false; }

void holdClosedStandardDescriptors() {
  // Upwards, so that each gap is filled before the next is looked at. With 0 and 2 closed, the
  // first NUL lands on 0 and the second on 2, as 1 is open.
  for (const int fd : {standardInput, standardOutput, standardError}) {
    if (_get_osfhandle(fd) != -1) continue;
    const int held = _open("NUL", fd == standardInput ? _O_WRONLY : _O_RDONLY);
    if (held >= 0 && held != fd) {
      _dup2(held, fd);
      _close(held);
    }
  }
}

bool namesIgnoreCase() { return true; }

int processId() { return _getpid(); }

std::string hostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  // `size` goes in as the room in the buffer and comes back as the length without the final zero.
  return GetComputerNameA(name, &size) != 0 ? std::string(name, size) : std::string();
}

std::uint64_t processStart(int /*pid*/) { return 0; }

bool processRuns(int pid, std::uint64_t /*start*/) {
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Being denied access proves that the process exists; any other failure counts as gone.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // Opening it is not enough: an exited process can still be opened while someone holds a handle
  // to it, so its exit code decides.
  const bool runs = GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

int lockFolder(const std::string& /*folder*/, bool /*wait*/) { return -1; }
void unlockFolder(int /*lock*/) {}

std::error_code linkName(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::create_hard_link(from, to, error);
  return error;
}

bool isTerminal(int fd) {
  // _isatty() is true of any character device, NUL too; only a console
  // has a console mode.
  DWORD mode = 0;
  return _isatty(fd) != 0 && GetConsoleMode(handleOf(fd), &mode) != 0;
}

bool standardInputIs(const std::string& path) {
  const HANDLE in = handleOf(standardInput);
  // Only a file on disk can be lost by writing over it, so pipes and consoles end here.
  if (in == INVALID_HANDLE_VALUE || GetFileType(in) != FILE_TYPE_DISK) return false;
  const HANDLE file =
      CreateFileW(fs::path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION input{};
  BY_HANDLE_FILE_INFORMATION other{};
  const bool inputKnown = GetFileInformationByHandle(in, &input) != 0;
  const bool otherKnown = GetFileInformationByHandle(file, &other) != 0;
  // Closed before the results are looked at, so that none of the returns below has to do it.
  CloseHandle(file);
  if (inputKnown && otherKnown) {
    return (input.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           input.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           input.nFileIndexHigh == other.nFileIndexHigh &&
           input.nFileIndexLow == other.nFileIndexLow;
  }
  // Some redirections (wine's among them) give a handle that cannot tell
  // its file, and _fstat64 knows no drive. Then the same size and time of
  // change count as the same file: refusing a write wrongly only asks for
  // another name, while writing over the input would lose it.
  struct _stat64 a {};
  struct _stat64 b {};
  // Both must be regular files before size and time count.
  return _fstat64(standardInput, &a) == 0 && _wstat64(fs::path(path).c_str(), &b) == 0 &&
         (a.st_mode & _S_IFMT) == _S_IFREG && (b.st_mode & _S_IFMT) == _S_IFREG &&
         a.st_size == b.st_size && a.st_mtime == b.st_mtime;
}

bool namesDevice(const std::string& path) {
  const HANDLE file =
      CreateFileW(fs::path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The name itself is not examined: Windows opens it and tells what it got, so a name that cannot
  // be opened is no device.
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

#else

namespace {

int realOpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int realOpenForWriting(const std::string& path) {
  // With neither O_CREAT nor O_TRUNC, a missing name fails and an existing file keeps its
  // contents. Opening a FIFO waits here for a reader, and a signal can end that wait with EINTR.
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

int realCreateNew(const std::string& path) {
  // O_EXCL also refuses a symbolic link, even a dangling one, so the new file cannot end up
  // somewhere else through a link.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int realClose(int fd) { return ::close(fd); }

int realSyncToDisk(int fd) { return ::fsync(fd); }

long long realReadSome(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }

long long realWriteSome(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}

std::error_code realExchange(const std::string& a, const std::string& b) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
  // Older kernels and some file systems do not know the call.
  if (errno == ENOSYS || errno == EINVAL)
    return std::make_error_code(std::errc::function_not_supported);
  // Any other failure, such as ENOENT for a missing name, goes out under its own number.
  return {errno, std::generic_category()};
#else
  (void)a;
  (void)b;
  return std::make_error_code(std::errc::function_not_supported);
#endif
}

}  // namespace

void useBinaryMode(int /*fd*/) {}

bool isOpenForWriting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  // The access mode is a value within a mask, not a flag of its own, so it has to be cut out
  // before comparing. O_WRONLY | O_APPEND passes, as does O_RDWR.
  if ((flags & O_ACCMODE) != O_RDONLY) return true;
  // fcntl() succeeded and left no error, yet the caller builds its message from errno.
  errno = EBADF;
  return false;
}

bool isDirectory(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

bool setPermissions(int fd, fs::perms permissions) {
  // fchmod() ignores the umask, so a replaced file gets exactly the bits asked for. The mask drops
  // values of fs::perms that are not permission bits.
  return ::fchmod(fd, static_cast<mode_t>(permissions & fs::perms::mask)) == 0;
}

bool namesDevice(const std::string& /*path*/) { return false; }

void holdClosedStandardDescriptors() {
  for (const int fd : {standardInput, standardOutput, standardError}) {
    // Only EBADF means closed; after any other answer the descriptor is left alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, which is `fd`: those below it are open.
    const int held = ::open("/dev/null", fd == standardInput ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

int whyNotReplaceable(const std::string& target) {
  const std::string folder = fs::path(target).parent_path().string();
  // Renaming needs write and search permission on the folder, not on the target. AT_EACCESS checks
  // with the effective user, as the rename itself will, rather than the real one.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  struct stat folderStatus {};
  struct stat targetStatus {};
  if (::stat(folder.c_str(), &folderStatus) != 0) return errno;
  // lstat() looks at a link itself, since a rename would replace the link and not what it leads
  // to. A target that does not exist has no owner to object.
  if ((folderStatus.st_mode & S_ISVTX) == 0 || ::lstat(target.c_str(), &targetStatus) != 0)
    return 0;
  // Root may replace anyone's file there.
  const uid_t user = ::geteuid();
  // In a folder of mode 1777 owned by root, a file of user 1000 gives 0 to user 1000 and EPERM to
  // user 1001.
  if (user == 0 || user == targetStatus.st_uid || user == folderStatus.st_uid) return 0;
  return EPERM;
}

bool isMountPoint(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
#if defined(__linux__) && defined(STATX_MNT_ID)
  // A file bound onto a name of the same file system shows only in its
  // mount's number.
  struct statx mounted {};
  struct statx around {};
  // The kernel reports in stx_mask which fields it filled in. If either answer lacks the mount
  // number, the comparison of devices below decides instead.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &mounted) == 0 &&
      ::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &around) == 0 &&
      (mounted.stx_mask & around.stx_mask & STATX_MNT_ID) != 0) {
    return mounted.stx_mnt_id != around.stx_mnt_id;
  }
#endif
  struct stat target {};
  struct stat parent {};
  // A failed call gives false, so a missing name is no mount point.
  return ::lstat(path.c_str(), &target) == 0 && ::stat(folder.c_str(), &parent) == 0 &&
         target.st_dev != parent.st_dev;
}

namespace {

FileIdentity identityOfStatus(const struct stat& status) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.file = static_cast<std::uint64_t>(status.st_ino);
  if (S_ISDIR(status.st_mode)) {
    identity.type = FileIdentity::Type::directory;
  } else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    identity.type = FileIdentity::Type::stream;
  } else if (!S_ISREG(status.st_mode)) {
    // Character and block devices are left here. Symbolic links do not arrive, since both callers
    // follow them.
    identity.type = FileIdentity::Type::device;
  }
  return identity;
}

// A process that has exited and is not yet waited for: state Z in
// /proc/PID/stat.
bool isZombie(int pid) {
  // Without /proc this fails, and the process is then not taken for a zombie.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024] = {};
  // One byte less than the buffer keeps a zero at the end for strrchr().
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  // The last parenthesis ends the name, whatever the name holds: in "7 (a) Z b) S 1" the state is
  // S, not Z.
  const char* state = n > 0 ? std::strrchr(text, ')') : nullptr;
  return state != nullptr && state[1] == ' ' && (state[2] == 'Z' || state[2] == 'X');
}

bool endsWith(const std::string& text, const std::string& ending) {
  // The size test comes first, as the subtraction would wrap round for a text shorter than the
  // ending.
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identityOfStatus(status);
}

std::optional<FileIdentity> identityOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return identityOfStatus(status);
}

int descriptorNamed(const std::string& directory, const std::string& name) {
  if (directory == "/dev") {
    // Where these are devices of their own rather than links into /dev/fd.
    if (name == "stdin") return standardInput;
    if (name == "stdout") return standardOutput;
    if (name == "stderr") return standardError;
    return -1;
  }
  // /dev/fd, or /proc/self/fd and /proc/thread-self/fd as canonical names
  // give them: this process's own, never another's.
  const std::string self = "/proc/" + std::to_string(::getpid());
  // For process 42, /proc/42/fd and /proc/42/task/43/fd pass while /proc/7/fd does not. The
  // rfind() from position 0 is a test for the prefix.
  const bool ours = directory == "/dev/fd" || directory == self + "/fd" ||
                    (directory.rfind(self + "/task/", 0) == 0 && endsWith(directory, "/fd"));
  // Nine digits reach 999999999 at most, so the sum below cannot overflow an int.
  if (!ours || name.empty() || name.size() > 9) return -1;
  int fd = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  // The number may belong to a closed descriptor; the OutputFile constructor checks that itself.
  return fd;
}

bool namesIgnoreCase() { return false; }

int processId() { return static_cast<int>(::getpid()); }

std::string hostName() {
  char name[256] = {};
  // The last byte stays zero, so a name cut short still ends.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::uint64_t processStart(int pid) {
  // The 22nd field of /proc/PID/stat, after the name in parentheses (which
  // may hold blanks and parentheses of its own).
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const char* field = std::strrchr(text, ')');
  // Starts at the end of field 2, and each step moves to the blank before the next field: k = 2
  // finds the one before field 3, k = 21 the one before field 22. A text with fewer fields ends
  // the loop with null.
  for (int k = 2; field != nullptr && k < 22; ++k) field = std::strchr(field + 1, ' ');
  return field == nullptr ? 0 : std::strtoull(field + 1, nullptr, 10);
}

bool processRuns(int pid, std::uint64_t start) {
  // kill() takes 0 and negative numbers for groups of processes, so they must not get there.
  if (pid <= 0) return false;
  // Signal 0 sends nothing and only checks. EPERM means that the process exists but belongs to
  // another user.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // A zombie has exited: its commit goes no further.
  if (isZombie(pid)) return false;
  const std::uint64_t now = processStart(pid);
  // Differing starts mean the number was taken again: recorded 5000, now 9000 gives false. An
  // unknown start on either side cannot disprove anything, so the process counts as running.
  return start == 0 || now == 0 || now == start;
}

int lockFolder(const std::string& folder, bool wait) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  // A signal does not end the wait, even when it asks for a stop: EINTR just tries again.
  while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno == EINTR) continue;
    // Kept before close(), which may change errno.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? -2 : -1;
  }
  return fd;
}

void unlockFolder(int lock) {
  // Closing the descriptor releases the lock. The -1 and -2 of lockFolder() may be passed in and
  // do nothing.
  if (lock >= 0) ::close(lock);
}

std::error_code linkName(const std::string& from, const std::string& to) {
  // link() does not replace: a taken `to` fails with EEXIST and keeps its file.
  if (::link(from.c_str(), to.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool standardInputIs(const std::string& path) {
  struct stat input {};
  struct stat other {};
  // A link at `path` is followed, so one that leads to the input counts as the input.
  return ::fstat(standardInput, &input) == 0 && ::stat(path.c_str(), &other) == 0 &&
         S_ISREG(input.st_mode) && S_ISREG(other.st_mode) && input.st_dev == other.st_dev &&
         input.st_ino == other.st_ino;
}

#endif

namespace {

std::error_code realRename(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return error;
}

// Filled by position, so the order must follow the members of SystemCalls. Several entries share a
// type, such as the two opens or rename and exchange, and the compiler would not notice them
// swapped.
constexpr SystemCalls real = {realOpenForReading, realOpenForWriting, realCreateNew,
                              realClose,          realReadSome,       realWriteSome,
                              realSyncToDisk,     realRename,         realExchange};
// A copy, so that changing it leaves `real` intact for putting the calls back.
SystemCalls inUse = real;

}  // namespace

int openForReading(const std::string& path) { return inUse.openForReading(path); }
int openForWriting(const std::string& path) { return inUse.openForWriting(path); }
int createNew(const std::string& path) { return inUse.createNew(path); }
int close(int fd) { return inUse.close(fd); }
int syncToDisk(int fd) { return inUse.syncToDisk(fd); }
long long readSome(int fd, char* data, std::size_t size) { return inUse.readSome(fd, data, size); }
long long writeSome(int fd, const char* data, std::size_t size) {
  return inUse.writeSome(fd, data, size);
}
std::error_code replace(const std::string& from, const std::string& to) {
  return inUse.rename(from, to);
}
std::error_code exchange(const std::string& a, const std::string& b) {
  return inUse.exchange(a, b);
}

// For clearing up, where a failure has no one to go to: a name already gone is no error, and
// nothing is thrown.
void remove(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace native

// Hands out the table itself, not a copy. Nothing here locks it, so it may only be changed while
// no other thread is making calls through it.
SystemCalls& systemCalls() { return native::inUse; }
const SystemCalls& realSystemCalls() { return native::real; }
