#pragma once

#include <string>

// What a shell command wrote to standard output and standard error, and how it ended.
struct CommandResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 when the command did not exit normally
};

CommandResult runCommand(const std::string& command);

// Prefix that freezes the clock at second `seconds` for the whole run; unlike
// a plain start time it does not let the clock advance into the next second.
std::string frozenClock(long long seconds);

std::string readFile(const std::string& path);
std::string shellQuoted(const std::string& text);
