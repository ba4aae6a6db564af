#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Starts up to `count` threads, each running `work`: as many as the system
// lets start, since a limit on processes or an address space too small for
// one more stack (ulimit -u, ulimit -v) refuses a thread. Every pool's work
// is claimed from a shared counter, so fewer threads do all of it, slower.
template <typename Work>
std::vector<std::thread> startThreads(std::size_t count, const Work& work) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  return threads;
}
