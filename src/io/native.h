#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// The file calls that differ between POSIX and Windows, on plain file
// descriptors, for the rest of nelvar_io. Calls that return -1 or false set
// errno. Names are taken as std::filesystem takes them, so that a name
// means the same file to every call.
namespace native {

inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// Bytes as they are: Windows would otherwise turn LF into CR LF on the way
// out and stop reading at a ^Z. Nothing to do on POSIX.
void useBinaryMode(int fd);

int openForReading(const std::string& path);
// An existing file that is written in place (a device, a FIFO).
int openForWriting(const std::string& path);
// A new file, or -1 with EEXIST when the name is taken; 0666 less the umask.
int createNew(const std::string& path);
int close(int fd);
// Writes what the system holds of `fd` to the disk, where that can fail
// late (a network file system, a full disk found at write-back).
int syncToDisk(int fd);
// Whether `fd` is open for writing; EBADF when it is not.
bool isOpenForWriting(int fd);

// As read(2) and write(2), EINTR included.
long long readSome(int fd, char* data, std::size_t size);
long long writeSome(int fd, const char* data, std::size_t size);

bool isDirectory(int fd);
// Gives the open file `fd` the permission bits `permissions`. Windows keeps
// only a read-only flag, and a read-only file cannot be replaced there
// anyway, so it does nothing.
bool setPermissions(int fd, std::filesystem::perms permissions);

// Puts `from` in the place of `to`, replacing it: one rename, also on
// Windows, where std::rename refuses an existing target.
std::error_code replace(const std::string& from, const std::string& to);
// Swaps the files of two existing names in one step (renameat2 with
// RENAME_EXCHANGE on Linux), so that a replacement can be taken back;
// function_not_supported where the system or the file system has no such
// call.
std::error_code exchange(const std::string& a, const std::string& b);
// Why renaming a file of ours onto `target` (an absolute name) would fail,
// as an errno value, or 0 when it would not: the folder's write permission,
// and in a sticky folder (as /tmp) the rule that only the owner of a file or
// of the folder may replace it. Always 0 on Windows.
int whyNotReplaceable(const std::string& target);
void remove(const std::string& path);
// Whether something is mounted on `path` (a file bind-mounted there, which
// no rename can replace), or it is on another file system than its folder.
bool isMountPoint(const std::string& path);

// Whether `path` names a device that std::filesystem does not tell as one:
// Windows' NUL, CON and the like. Always false on POSIX, where the status of
// a device says so.
bool namesDevice(const std::string& path);

// What tells one file from another: device and inode on POSIX, volume and
// file index on Windows; `stream` for a pipe, a FIFO or a socket.
struct FileIdentity {
  enum class Type { regular, directory, stream, device };
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  Type type = Type::regular;
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.file == b.file;
  }
};
// Of the file `path` leads to, links followed; nullopt with errno set when
// it cannot be told (ENOENT for a name not yet taken).
std::optional<FileIdentity> identityOf(const std::string& path);
std::optional<FileIdentity> identityOf(int fd);

// The descriptor of this process that the entry `name` of the directory
// `directory` (canonical, links followed) stands for, as /dev/fd/1 or
// /proc/self/fd/1 do; -1 for any other name, and always on Windows.
int descriptorNamed(const std::string& directory, const std::string& name);
// Whether names that differ only in case name one file (Windows).
bool namesIgnoreCase();

// Puts /dev/null (NUL on Windows) on each of descriptors 0, 1 and 2 that
// is closed, opened the wrong way round (standard input for writing, the
// others for reading): no file the process opens later can take the
// descriptor, and every use of it still fails as on a closed one (EBADF).
void holdClosedStandardDescriptors();

int processId();
bool isTerminal(int fd);

// What the commit's journal records of the process that wrote it: the
// machine's name; when the process started, in the system's own ticks
// (0 where it cannot be told), so that a number taken again by a later
// process is not mistaken for it; and whether that process still runs.
std::string hostName();
std::uint64_t processStart(int pid);
bool processRuns(int pid, std::uint64_t start);

// An advisory lock on the folder `folder`, held until unlockFolder(): the
// descriptor, or -1 where the folder cannot be locked (a file system
// without locks; always on Windows), when the commit goes on without.
// With `wait` false, -2 when another process holds it.
int lockFolder(const std::string& folder, bool wait);
void unlockFolder(int lock);
// A second name `to` for the file `from` (a hard link), so that the old
// file of an output stays whole while the new one is renamed over it.
std::error_code linkName(const std::string& from, const std::string& to);

// Whether standard input is the regular file `path`.
bool standardInputIs(const std::string& path);

}  // namespace native
