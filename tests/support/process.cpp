/*
 * Runs shell commands for the tests and collects what they leave behind. Standard output is
 * drained through a pipe while standard error goes to a temporary file, so a command that fills
 * one stream cannot stall on the other.
 */
#include "support/process.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include <unistd.h>

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string shellQuoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes: close them, add an escaped quote, open
      // them again.
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

CommandResult runCommand(const std::string& command) {
  char errPath[] = "/tmp/nelvar-test-stderr-XXXXXX";
  const int errFd = mkstemp(errPath);
  if (errFd < 0) return {};
  close(errFd);
  CommandResult result;
  // The braces make the redirection cover a whole list of commands, not just the last one.
  const std::string full = "{ " + command + " ; } 2>" + errPath;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe != nullptr) {
    std::array<char, 65536> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
      result.out.append(chunk.data(), got);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  }
  result.err = readFile(errPath);
  unlink(errPath);
  return result;
}

std::string frozenClock(long long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  std::array<char, 64> stamp{};
  std::strftime(stamp.data(), stamp.size(), "@%Y-%m-%d %H:%M:%S x0", &utc);
  // The stamp was written in UTC, so it must be read back under the same zone.
  return "env TZ=UTC faketime -f " + shellQuoted(stamp.data()) + " ";
}
