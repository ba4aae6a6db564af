/*
 * Starts a shell command with its streams in the test's hands and waits for it within time limits.
 * The parent keeps one descriptor to write to and one to read from; readSome does the reading, and
 * the methods that await output build on the text it gathers in output_. A pid of -1 means that
 * there is no child to reap, because none was started or waitForExit has collected it.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

ChildProcess::ChildProcess(const std::string& command, Input input) {
  int inputPipe[2] = {-1, -1};
  int out[2] = {-1, -1};
  int terminal = -1;
  if (pipe(out) != 0) return;
  if (input == Input::terminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return;
  } else if (pipe(inputPipe) != 0) {
    return;
  }
  const std::string terminalName = terminal >= 0 ? ptsname(terminal) : "";
  pid = fork();
  if (pid == 0) {
    if (terminal >= 0) {
      // A session of its own, with the terminal as its controlling one.
      setsid();
      // setsid has to come first: on Linux a session leader without a terminal gets the one it
      // opens as its controlling terminal.
      const int line = open(terminalName.c_str(), O_RDWR);
      dup2(line, STDIN_FILENO);
      close(terminal);
    } else {
      dup2(inputPipe[0], STDIN_FILENO);
      close(inputPipe[0]);
      close(inputPipe[1]);
    }
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // An ignored SIGPIPE would survive exec, so the default is restored for the command.
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held this end, a read would not see the end of the output.
  close(out[1]);
  if (terminal >= 0) {
    toChild = terminal;
  } else {
    close(inputPipe[0]);
    toChild = inputPipe[1];
  }
  fromChild = out[0];
}

ChildProcess::~ChildProcess() {
  if (toChild >= 0) close(toChild);
  if (fromChild >= 0) close(fromChild);
  // A result of 0 means still running; the child is then killed and reaped so that no zombie
  // stays.
  if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

void ChildProcess::send(const std::string& text) {
  if (toChild >= 0) (void)!write(toChild, text.data(), text.size());
}

bool ChildProcess::readSome(int timeoutMs) {
  if (outputEnded) return false;
  pollfd ready{fromChild, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return false;
  std::array<char, 4096> chunk{};
  const ssize_t got = read(fromChild, chunk.data(), chunk.size());
  if (got <= 0) {
    outputEnded = true;
    return false;
  }
  output_.append(chunk.data(), static_cast<std::size_t>(got));
  return true;
}

bool ChildProcess::readUntilEnding(const std::string& ending, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output_.size() < ending.size() ||
         output_.compare(output_.size() - ending.size(), ending.size(), ending) != 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is worked out anew for each read, so a steady trickle of output cannot extend
    // the limit.
    if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
  }
  return true;
}

bool ChildProcess::staysQuietFor(int ms) {
  const std::size_t before = output_.size();
  readSome(ms);
  return output_.size() == before && !outputEnded && waitpid(pid, nullptr, WNOHANG) == 0;
}

int ChildProcess::waitForExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Once reaped, the number may be given to another process; clearing it keeps the destructor
      // from killing that one.
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}
