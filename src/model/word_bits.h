#pragma once

// Bit counts of one 64-bit word and the draws' class planes, for both plane
// engines and the lattices.
// Static, so that each translation unit keeps its own copy built with its own
// instruction set: the fast engine's, built with POPCNT, can never be the one
// the linker keeps for the portable path.

#include <cstddef>
#include <cstdint>

// The number of set bits. Without a popcount instruction (x86-64 before
// SSE4.2) the compiler's builtin is a library call; the bit-parallel sum is
// faster.
static inline int setBitCount(std::uint64_t x) {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__POPCNT__) || defined(__ARM_NEON))
  return __builtin_popcountll(x);
#else
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
#endif
}

// The index of the lowest set bit of a non-zero word.
static inline int lowestSetBit(std::uint64_t x) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(x);
#else
  int index = 0;
  for (; (x & 1u) == 0; x >>= 1) ++index;
  return index;
#endif
}

// The classes' two bits for each species from the thresholds each draw
// reaches (reached[3s + k]: threshold k of species s), as both engines'
// planes hold them: the count of thresholds reached, 0 to 3, as a
// bit-parallel sum (low bit the xor, high bit the majority).
static inline void classesOfReached(const std::uint64_t (&reached)[6],
                                    std::uint64_t (&classes)[4]) {
  for (std::size_t s = 0; s < 2; ++s) {
    const std::uint64_t c0 = reached[3 * s];
    const std::uint64_t c1 = reached[3 * s + 1];
    const std::uint64_t c2 = reached[3 * s + 2];
    classes[2 * s] = c0 ^ c1 ^ c2;
    classes[2 * s + 1] = (c0 & c1) | (c0 & c2) | (c1 & c2);
  }
}
