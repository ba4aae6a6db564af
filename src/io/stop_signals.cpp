#include "io/stop_signals.h"

#include <csignal>

#include "io/exit_codes.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace {

std::atomic<bool> stopped{false};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

extern "C" void onStopSignal(int signal) {
  stopSignal.store(signal);
  stopped.store(true);
}

#ifdef _WIN32

// std::signal, as Windows has no sigaction; Ctrl-Break counts as Ctrl-C.
constexpr int caught[] = {SIGINT, SIGTERM, SIGBREAK};
using Handler = void (*)(int);
Handler saved[3] = {SIG_DFL, SIG_DFL, SIG_DFL};

// A signal already ignored stays so.
void install() {
  for (int k = 0; k < 3; ++k) {
    saved[k] = std::signal(caught[k], onStopSignal);
    if (saved[k] == SIG_IGN) std::signal(caught[k], SIG_IGN);
  }
}

void restore() {
  for (int k = 0; k < 3; ++k) {
    if (saved[k] != SIG_ERR) std::signal(caught[k], saved[k]);
  }
}

#else

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction saved[4] = {};

// A signal already ignored stays so: nohup's SIGHUP, the SIGINT of a
// background job of a shell without job control.
void install() {
  for (int k = 0; k < 4; ++k) {
    sigaction(caught[k], nullptr, &saved[k]);
    if (saved[k].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    // No SA_RESTART: a blocked write returns EINTR instead of going on.
    action.sa_handler = caught[k] == SIGPIPE ? SIG_IGN : onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(caught[k], &action, nullptr);
  }
}

void restore() {
  for (int k = 0; k < 4; ++k) sigaction(caught[k], &saved[k], nullptr);
}

#endif

}  // namespace

StopSignals::StopSignals() {
  stopped.store(false);
  stopSignal.store(0);
  install();
}

StopSignals::~StopSignals() { restore(); }

const std::atomic<bool>& stopFlag() { return stopped; }

int stopExitStatus() {
  const int signal = stopSignal.load();
#ifdef SIGBREAK
  if (signal == SIGBREAK) return exitInterrupted;
#endif
  return signal != 0 ? exitBySignal(signal) : exitInterrupted;
}

void withStopSignalsHeld(const std::function<void()>& start) {
#ifdef _WIN32
  start();
#else
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &held, &before);
  start();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
}

void ignoreFileSizeSignal() {
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}
