#pragma once

#include <string>

#include <sys/types.h>

// A shell command run with its standard output on a pipe and its standard
// input on a pipe or a terminal held by the test, so that input can be fed
// in steps and output awaited.
class ChildProcess {
 public:
  enum class Input { pipe, terminal };
  explicit ChildProcess(const std::string& command, Input input = Input::pipe);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void send(const std::string& text);
  // Reads until the output read so far ends with `ending`; false on timeout or end of output.
  bool readUntilEnding(const std::string& ending, int timeoutMs);
  // True when no output arrives and the process keeps running for `ms`.
  bool staysQuietFor(int ms);
  // Exit status, or -1 when the process does not end normally within `timeoutMs`.
  int waitForExit(int timeoutMs);
  const std::string& output() const { return output_; }

 private:
  // Waits up to `timeoutMs` for output; false when none came (or output ended).
  bool readSome(int timeoutMs);

  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;
  bool outputEnded = false;
  std::string output_;
};
