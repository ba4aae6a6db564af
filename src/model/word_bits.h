#pragma once

// Bit counts of one 64-bit word, for the lattices and the measures of a
// state (the kernel has its own, built for each instruction set).

#include <cstdint>

// The number of set bits as a bit-parallel sum: without a popcount
// instruction (x86-64 before SSE4.2) the compiler's builtin is a library
// call, slower than this.
static inline int bitParallelCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// The number of set bits, with the instruction where the build has one.
static inline int setBitCount(std::uint64_t x) {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__POPCNT__) || defined(__ARM_NEON))
  return __builtin_popcountll(x);
#else
  return bitParallelCount(x);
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
