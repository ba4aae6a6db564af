#pragma once

#include <chrono>

// Lets work that runs without the GIL notice Ctrl-C: every few milliseconds
// it takes the GIL and runs Python's signal handlers, so that a SIGINT
// becomes KeyboardInterrupt between two steps, however long the work.
class SignalPoll {
 public:
  // Called between steps, without the GIL. True once a handler raised: the
  // Python error is set, and the caller throws it once it holds the GIL.
  bool interrupted();

 private:
  std::chrono::steady_clock::time_point lastCheck_ = std::chrono::steady_clock::now();
};
