#include "input_file.h"

#include "text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameRegularFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string displayName(std::string_view path) {
  if (path == "-") return "standard input";
  std::string out;
  for (std::size_t at = 0; at < path.size();) {
    const auto c = static_cast<unsigned char>(path[at]);
    const std::size_t length = utf8SequenceLength(path, at);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (length == 0 || c < 0x20 || c == 0x7F) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15u];
    } else {
      out.append(path.substr(at, length));
      at += length;
      continue;
    }
    ++at;
  }
  return out;
}

std::optional<std::string> readBounded(const std::string& path, std::size_t maxBytes,
                                       std::string& error) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const auto failed = [&](int errorNumber) -> std::optional<std::string> {
    error = "cannot read " + displayName(path) + ": " + std::strerror(errorNumber);
    if (!standardInput && fd >= 0) ::close(fd);
    return std::nullopt;
  };
  if (fd < 0) return failed(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return failed(errno);
  if (S_ISDIR(status.st_mode)) return failed(EISDIR);
  std::string text;
  char chunk[1 << 14];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > maxBytes) {
      error = "cannot read " + displayName(path) + ": longer than " + std::to_string(maxBytes) +
              " bytes";
      if (!standardInput) ::close(fd);
      return std::nullopt;
    }
  }
  if (!standardInput) ::close(fd);
  return text;
}

bool isOneOfTheInputs(const std::string& output, const std::vector<std::string>& inputs) {
  if (output == "-") return false;
  struct stat target {};
  if (::stat(output.c_str(), &target) != 0) return false;
  for (const std::string& input : inputs) {
    struct stat source {};
    const int got = input == "-" ? ::fstat(STDIN_FILENO, &source) : ::stat(input.c_str(), &source);
    if (got == 0 && sameRegularFile(target, source)) return true;
  }
  return false;
}

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
