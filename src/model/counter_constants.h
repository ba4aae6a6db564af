#pragma once

#include <cstdint>

// The constants of the counter generator's per-site hash, apart from its
// functions so that the kernel, compiled once per instruction set, computes
// the same hash with each set's own instructions.
inline constexpr std::uint32_t counterFirstMultiplier = 0x7feb352du;
inline constexpr std::uint32_t counterSecondMultiplier = 0x846ca68bu;
inline constexpr std::uint32_t counterDrawMask = 0x7FFFu;
