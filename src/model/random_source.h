#pragma once

#include <cstdint>

// The program's own linear congruential generator: the same seed gives the
// same run on every platform, which the platform's rand() cannot promise.

inline constexpr std::uint32_t largestDraw = 32767;

// Whole generator state; inline so the hot direction draw needs no call.
inline std::uint32_t generatorState = 0;

inline void seedGenerator(std::uint32_t seed) { generatorState = seed; }

// Seeds from the calendar time in whole seconds, reduced to 32 bits.
void seedFromClock();

inline std::uint32_t advancedState(std::uint32_t state) { return state * 214013u + 2531011u; }
inline std::uint32_t drawFromState(std::uint32_t state) { return (state >> 16) & 0x7FFFu; }

// Next integer draw r, 0 to 32767.
inline std::uint32_t nextDraw() {
  generatorState = advancedState(generatorState);
  return drawFromState(generatorState);
}

// Next deviate in [0, 1], 1 exactly when the draw is 32767.
inline float uniformDeviate() {
  return static_cast<float>(static_cast<double>(nextDraw()) / largestDraw);
}

// Smallest draw whose deviate, held as a float, is not below the threshold:
// comparing draws with it classifies exactly as comparing deviates would.
constexpr std::uint32_t firstDrawNotBelow(double threshold) {
  std::uint32_t r = 0;
  while (r <= largestDraw && static_cast<float>(static_cast<double>(r) / largestDraw) < threshold) {
    ++r;
  }
  return r;
}
