#include "io/native.h"

#include <cerrno>
#include <climits>

#include "io/windows_api.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace native {

#ifdef _WIN32

namespace {

// Windows calls take int counts; longer writes and reads go in pieces.
unsigned int chunk(std::size_t size) {
  return static_cast<unsigned int>(size < INT_MAX ? size : std::size_t{1} << 30);
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

void useBinaryMode(int fd) { _setmode(fd, _O_BINARY); }

int openForReading(const std::string& path) {
  return _wopen(fs::path(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int openForWriting(const std::string& path) {
  return _wopen(fs::path(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

int createNew(const std::string& path) {
  return _wopen(fs::path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

int close(int fd) { return _close(fd); }

long long readSome(int fd, char* data, std::size_t size) { return _read(fd, data, chunk(size)); }

long long writeSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, chunk(size));
}

bool isDirectory(int fd) {
  struct _stat64 status {};
  return _fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

bool setPermissions(int /*fd*/, fs::perms /*permissions*/) { return true; }

int processId() { return _getpid(); }

bool isTerminal(int fd) {
  // _isatty() is true of any character device, NUL too; only a console
  // has a console mode.
  DWORD mode = 0;
  return _isatty(fd) != 0 && GetConsoleMode(handleOf(fd), &mode) != 0;
}

bool standardInputIs(const std::string& path) {
  const HANDLE in = handleOf(standardInput);
  if (in == INVALID_HANDLE_VALUE || GetFileType(in) != FILE_TYPE_DISK) return false;
  const HANDLE file =
      CreateFileW(fs::path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION input{};
  BY_HANDLE_FILE_INFORMATION other{};
  const bool inputKnown = GetFileInformationByHandle(in, &input) != 0;
  const bool otherKnown = GetFileInformationByHandle(file, &other) != 0;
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
  return _fstat64(standardInput, &a) == 0 && _wstat64(fs::path(path).c_str(), &b) == 0 &&
         (a.st_mode & _S_IFMT) == _S_IFREG && (b.st_mode & _S_IFMT) == _S_IFREG &&
         a.st_size == b.st_size && a.st_mtime == b.st_mtime;
}

bool namesDevice(const std::string& path) {
  const HANDLE file =
      CreateFileW(fs::path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

#else

void useBinaryMode(int /*fd*/) {}

int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int openForWriting(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); }

int createNew(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int close(int fd) { return ::close(fd); }

long long readSome(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }

long long writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }

bool isDirectory(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

bool setPermissions(int fd, fs::perms permissions) {
  return ::fchmod(fd, static_cast<mode_t>(permissions & fs::perms::mask)) == 0;
}

bool namesDevice(const std::string& /*path*/) { return false; }

int processId() { return static_cast<int>(::getpid()); }

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool standardInputIs(const std::string& path) {
  struct stat input {};
  struct stat other {};
  return ::fstat(standardInput, &input) == 0 && ::stat(path.c_str(), &other) == 0 &&
         S_ISREG(input.st_mode) && S_ISREG(other.st_mode) && input.st_dev == other.st_dev &&
         input.st_ino == other.st_ino;
}

#endif

std::error_code replace(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return error;
}

void remove(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace native
