#pragma once

#include <cstdint>

// Selection by mask arithmetic, for conditions close to a coin toss (is a
// cell occupied), where a branch would often be mispredicted; compilers turn
// a plain `field = c ? a : field` back into a branch around the store.
inline std::int32_t choose(bool condition, std::int32_t ifTrue, std::int32_t ifFalse) {
  const std::uint32_t mask = 0u - static_cast<std::uint32_t>(condition);
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(ifTrue) & mask) |
                                   (static_cast<std::uint32_t>(ifFalse) & ~mask));
}
