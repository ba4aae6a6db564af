/*
 * Reads a whole input, named or standard, into one string under a byte limit, and tells whether an
 * output name leads to a file that is also an input. A failed read comes back as nullopt, with a
 * line that names the input as displayName() shows it.
 */
#include "io/input_file.h"

#include "io/text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/native.h"

std::string displayName(std::string_view path) {
  return path == "-" ? "standard input" : escapedText(path);
}

std::optional<std::string> readBounded(const std::string& path, std::size_t maxBytes,
                                       std::string& error) {
  const bool standardInput = path == "-";
  if (standardInput) native::useBinaryMode(native::standardInput);
  const int fd = standardInput ? native::standardInput : native::openForReading(path);
  // The errno value comes in as an argument, so it is taken before the close here can change it.
  // Standard input stays open, as it was not opened here.
  const auto failed = [&](int errorNumber) -> std::optional<std::string> {
    error = "cannot read " + displayName(path) + ": " + std::strerror(errorNumber);
    if (!standardInput && fd >= 0) native::close(fd);
    return std::nullopt;
  };
  if (fd < 0) return failed(errno);
  if (native::isDirectory(fd)) return failed(EISDIR);
  std::string text;
  char chunk[1 << 14];
  while (true) {
    const long long n = native::readSome(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    // Checked after each chunk, so the text never exceeds maxBytes by more than 16384 bytes;
    // exactly maxBytes is accepted.
    if (text.size() > maxBytes) {
      error = "cannot read " + displayName(path) + ": longer than " + std::to_string(maxBytes) +
              " bytes";
      if (!standardInput) native::close(fd);
      return std::nullopt;
    }
  }
  if (!standardInput) native::close(fd);
  return text;
}

bool isOneOfTheInputs(const std::string& output, const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::error_code error;
  // An output that does not exist yet is no regular file, so a new name ends here.
  if (output == "-" || !fs::is_regular_file(output, error)) return false;
  for (const std::string& input : inputs) {
    const bool same =
        input == "-" ? native::standardInputIs(output)
                     : fs::is_regular_file(input, error) && fs::equivalent(output, input, error);
    if (same) return true;
  }
  return false;
}

bool standardInputIsTerminal() { return native::isTerminal(native::standardInput); }
