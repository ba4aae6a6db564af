/*
 * Swaps one entry in the shared table of system calls for a function that counts calls and fails
 * at the chosen ones, and puts the real entry back on destruction. The constructor stores the
 * countdown in a static slot for that kind of call, and the installed function consults the slot
 * through failsNow before it passes the call on. Objects for different kinds can live side by
 * side.
 */
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

#include "io/system_calls.h"

// Makes one of the io layer's system calls fail with `error` from its
// `nth` call on (counting from 1), `times` times, for the life of the
// object; the other calls go through. Each call at most one at a time.
class FailingCall {
 public:
  // The order gives the index into the five static states, so a new kind needs a larger array
  // there and a case in both switches.
  enum class Call { write, sync, close, rename, exchange };

  // With times 0 the replacement is installed but lets all calls through, which lets a test switch
  // the failure off by a number.
  FailingCall(Call call, int nth, int error, int times = 1) : call_(call) {
    state(call) = {nth, times, error};
    SystemCalls& calls = systemCalls();
    switch (call) {
      case Call::write:
        calls.writeSome = [](int fd, const char* data, std::size_t size) -> long long {
          return failsNow(Call::write) ? -1 : realSystemCalls().writeSome(fd, data, size);
        };
        break;
      case Call::sync:
        calls.syncToDisk = [](int fd) {
          return failsNow(Call::sync) ? -1 : realSystemCalls().syncToDisk(fd);
        };
        break;
      case Call::close:
        calls.close = [](int fd) {
          // The descriptor is gone even when close reports a failure.
          const int closed = realSystemCalls().close(fd);
          return failsNow(Call::close) ? -1 : closed;
        };
        break;
      case Call::rename:
        calls.rename = [](const std::string& from, const std::string& to) {
          // rename and exchange report through a returned error code, unlike the calls above,
          // which return -1 and leave the reason in errno.
          return failsNow(Call::rename) ? failure(Call::rename)
                                        : realSystemCalls().rename(from, to);
        };
        break;
      case Call::exchange:
        calls.exchange = [](const std::string& a, const std::string& b) {
          return failsNow(Call::exchange) ? failure(Call::exchange)
                                          : realSystemCalls().exchange(a, b);
        };
        break;
    }
  }
  ~FailingCall() {
    SystemCalls& calls = systemCalls();
    const SystemCalls& real = realSystemCalls();
    switch (call_) {
      case Call::write:
        calls.writeSome = real.writeSome;
        break;
      case Call::sync:
        calls.syncToDisk = real.syncToDisk;
        break;
      case Call::close:
        calls.close = real.close;
        break;
      case Call::rename:
        calls.rename = real.rename;
        break;
      case Call::exchange:
        calls.exchange = real.exchange;
        break;
    }
  }
  FailingCall(const FailingCall&) = delete;
  FailingCall& operator=(const FailingCall&) = delete;

 private:
  struct State {
    int untilFailure = 0;
    int failures = 0;
    int error = 0;
  };
  // Static because the installed lambdas capture nothing and find their state by kind alone.
  static State& state(Call call) {
    static State states[5];
    return states[static_cast<int>(call)];
  }
  static bool failsNow(Call call) {
    State& s = state(call);
    // With nth 3 and times 1 the countdown goes 2, 1, 0: the third call fails and uses up the one
    // failure. Later calls take it below zero but find no failures left.
    if (--s.untilFailure > 0 || s.failures == 0) return false;
    --s.failures;
    errno = s.error;
    return true;
  }
  static std::error_code failure(Call call) { return {state(call).error, std::generic_category()}; }

  Call call_;
};
