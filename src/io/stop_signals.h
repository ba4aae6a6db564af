#pragma once

#include <atomic>
#include <functional>

// Ctrl-C, a termination request and a closed terminal (SIGINT, SIGTERM,
// SIGHUP), caught while an instance lives, so that a program can drop its
// outputs and end with 128 + the signal instead of dying with temporaries
// left behind. The handlers do not restart system calls: a write blocked on
// a pipe or FIFO that nobody reads returns, and the io layer gives up on it
// once a stop is asked for. A reader that goes away (SIGPIPE) becomes a
// failed write. Windows has Ctrl-C and Ctrl-Break, and no SIGPIPE: a write
// there fails anyway.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// Raised by the first stop signal caught.
const std::atomic<bool>& stopFlag();
inline bool stopRequested() { return stopFlag().load(); }
// 128 + the signal that asked to stop: 130 for Ctrl-C, 143 for SIGTERM, 129
// for SIGHUP.
int stopExitStatus();

// Runs `start` with the stop signals held in the calling thread, so that the
// threads it starts are born with them held and leave them to this one: a
// write blocked here is then the call they interrupt.
void withStopSignalsHeld(const std::function<void()>& start);

// Makes a write past the file-size limit fail with EFBIG rather than end the
// process (SIGXFSZ); nothing to do on Windows, which has no such signal.
void ignoreFileSizeSignal();
