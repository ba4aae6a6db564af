#pragma once

#include <cstdint>

// Selection by mask arithmetic. Used where the condition is close to a coin
// toss (is a cell occupied, does it move), so that a branch would often be
// mispredicted; compilers turn a plain `field = c ? a : field` back into a
// branch around the store, which these keep them from doing.
inline std::uint32_t chooseBits(bool condition, std::uint32_t ifTrue, std::uint32_t ifFalse) {
  const std::uint32_t mask = 0u - static_cast<std::uint32_t>(condition);
  return (ifTrue & mask) | (ifFalse & ~mask);
}

inline std::int32_t choose(bool condition, std::int32_t ifTrue, std::int32_t ifFalse) {
  return static_cast<std::int32_t>(chooseBits(condition, static_cast<std::uint32_t>(ifTrue),
                                              static_cast<std::uint32_t>(ifFalse)));
}

inline bool choose(bool condition, bool ifTrue, bool ifFalse) {
  return (condition & ifTrue) | (!condition & ifFalse);
}
