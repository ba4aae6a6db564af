#pragma once

// The threads that step the bands of one lattice: started once, kept for
// its steps, and met with signals that spin a moment and then sleep.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A count that only grows, which threads wait to reach. A step's threads
// meet again within microseconds, too soon to sleep and be woken (on 15
// threads of the virtual machine this was measured on, a hand-off whose
// waiters slept after 10 microseconds took 250 to 600, one whose waiters
// yield first 9), so a waiter spins first, then, for about a millisecond,
// gives its core to any other thread that wants it between looks, and only
// then sleeps. Each signal has cache lines of its own: its waiters read it
// while the neighbouring bands write theirs.
class alignas(64) SteppedSignal {
 public:
  void publish(std::uint64_t value);
  void waitFor(std::uint64_t value);

 private:
  bool reached(std::uint64_t value) const {
    return value_.load(std::memory_order_acquire) >= value;
  }

  std::atomic<std::uint64_t> value_{0};
  std::atomic<int> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Helper threads for bands 1 to n of a step, band 0 the caller's own. As
// many start as the system lets (ulimit -v or -u may refuse a thread's
// stack): the bands are then fewer, and the bytes the same.
class BandThreads {
 public:
  explicit BandThreads(int helpers);
  BandThreads(const BandThreads&) = delete;
  BandThreads& operator=(const BandThreads&) = delete;
  ~BandThreads();

  // The helpers asked for, and those that started.
  int wanted() const { return wanted_; }
  int helpers() const { return static_cast<int>(threads_.size()); }

  // work(0) on the calling thread and work(b) on helper b, back when all
  // are done: the one hand-off of a step.
  void run(const std::function<void(std::size_t)>& work);
  // The round run() is in, 1 for the first; what work publishes to its
  // band's signal.
  std::uint64_t round() const { return round_; }
  // Band b's signal, which work publishes and waits on within a round
  // (bands 0 to helpers()).
  SteppedSignal& signal(std::size_t band) { return *signals_[band]; }

 private:
  void serve(std::size_t band);

  SteppedSignal go_;
  std::vector<std::unique_ptr<SteppedSignal>> finished_;
  std::vector<std::unique_ptr<SteppedSignal>> signals_;
  std::vector<std::thread> threads_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::uint64_t round_ = 0;
  int wanted_ = 0;
  std::atomic<bool> stopping_{false};
};
