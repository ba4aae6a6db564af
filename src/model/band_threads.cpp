#include "model/band_threads.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace {

// About 10 microseconds of pauses: as long as a step's threads take to
// meet on an idle machine.
constexpr int pausesBeforeYielding = 400;
// Then yields for up to a millisecond: a waiter whose partner is running
// sees it at once, and one whose partner waits for a core gives it its own.
// Spinning that long without yielding held, on a loaded machine, the cores
// that the late bands needed.
constexpr std::chrono::microseconds yieldingBeforeSleep{1000};

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace

void SteppedSignal::publish(std::uint64_t value) {
  value_.store(value);
  // Sequentially consistent with the waiter's count and check: either it
  // sees the value, or this sees it counted and wakes it.
  if (sleepers_.load() > 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
}

void SteppedSignal::waitFor(std::uint64_t value) {
  for (int k = 0; k < pausesBeforeYielding; ++k) {
    if (reached(value)) return;
    spinPause();
  }
  const auto sleepAt = std::chrono::steady_clock::now() + yieldingBeforeSleep;
  while (!reached(value)) {
    if (std::chrono::steady_clock::now() >= sleepAt) {
      sleepers_.fetch_add(1);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return value_.load() >= value; });
      }
      sleepers_.fetch_sub(1);
      return;
    }
    std::this_thread::yield();
  }
}

BandThreads::BandThreads(int helpers) : wanted_(helpers) {
  const auto count = static_cast<std::size_t>(helpers);
  for (std::size_t k = 0; k <= count; ++k) {
    finished_.push_back(std::make_unique<SteppedSignal>());
    signals_.push_back(std::make_unique<SteppedSignal>());
  }
  threads_.reserve(count);
  for (std::size_t k = 1; k <= count; ++k) {
    try {
      threads_.emplace_back([this, k] { serve(k); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

BandThreads::~BandThreads() {
  stopping_.store(true);
  go_.publish(round_ + 1);
  for (std::thread& thread : threads_) thread.join();
}

void BandThreads::run(const std::function<void(std::size_t)>& work) {
  work_ = &work;
  ++round_;
  go_.publish(round_);
  work(0);
  for (std::size_t k = 1; k <= threads_.size(); ++k) finished_[k]->waitFor(round_);
}

void BandThreads::serve(std::size_t band) {
  for (std::uint64_t round = 1;; ++round) {
    go_.waitFor(round);
    if (stopping_.load()) return;
    (*work_)(band);
    finished_[band]->publish(round);
  }
}
