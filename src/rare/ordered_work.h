#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "model/worker_threads.h"

// Runs work(k, worker) for k from 0 to count - 1 on up to `threads` workers
// and hands each result to consume(k, result) in the order of k, on the
// calling thread, however the workers finish: what consume sees is the same
// for any number of threads. Workers run at most `ahead` items past the one
// consume waits for, so a consume that ends early (returns false) wastes
// little and memory stays bounded. work returns nothing when it was
// stopped; then runInOrder stops too and returns false.
template <class Result, class Work, class Consume>
bool runInOrder(std::uint64_t count, int threads, std::uint64_t ahead, const Work& work,
                const Consume& consume) {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::uint64_t, Result> ready;
  std::uint64_t next = 0;
  std::uint64_t wanted = 0;  // the next result consume takes
  bool ended = false;
  bool stopped = false;
  std::atomic<std::size_t> workers{0};
  const auto worker = [&]() {
    const std::size_t index = workers.fetch_add(1);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return ended || next >= count || next < wanted + ahead; });
      if (ended || next >= count) return;
      const std::uint64_t k = next++;
      lock.unlock();
      std::optional<Result> result = work(k, index);
      lock.lock();
      if (result) {
        ready.emplace(k, std::move(*result));
      } else {
        ended = stopped = true;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool =
      startThreads(static_cast<std::size_t>(std::max(1, threads)), worker);
  // Not one thread could start: the calling thread does the work itself.
  if (pool.empty()) {
    for (std::uint64_t k = 0; k < count; ++k) {
      std::optional<Result> result = work(k, std::size_t{0});
      if (!result) return false;
      if (!consume(k, *result)) break;
    }
    return true;
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (wanted < count && !ended) {
      changed.wait(lock, [&] { return ended || ready.count(wanted) != 0; });
      if (ended) break;
      Result result = std::move(ready.at(wanted));
      ready.erase(wanted);
      lock.unlock();
      const bool more = consume(wanted, result);
      lock.lock();
      ++wanted;
      if (!more) ended = true;
      changed.notify_all();
    }
    ended = true;
    changed.notify_all();
  }
  for (std::thread& thread : pool) thread.join();
  return !stopped;
}
