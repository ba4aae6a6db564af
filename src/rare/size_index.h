#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

// A count or index that this platform's size_t is known to hold: one below
// a container's size, a plan whose states were checked to fit memory where
// it was made, a stage file whose counts were checked where it was read. A
// 32-bit build would otherwise wrap it silently; stop instead, should that
// knowledge ever be wrong.
inline std::size_t sizeIndex(std::uint64_t value) {
  if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
    if (value > std::numeric_limits<std::size_t>::max()) std::abort();
  }
  return static_cast<std::size_t>(value);
}

// `k` taken round `count` items (count at least 1): trial k's start state,
// a draw's crossing.
inline std::size_t cycleIndex(std::uint64_t k, std::size_t count) { return sizeIndex(k % count); }
