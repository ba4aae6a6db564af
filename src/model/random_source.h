#pragma once

#include <cstdint>

// The program's own linear congruential generator: the same seed gives the
// same run on every platform, which the platform's rand() cannot promise.
// The state is 32 bits wide, so the modulus is 2^32: the unsigned
// arithmetic's own.

inline constexpr std::uint32_t largestDraw = 32767;
inline constexpr std::uint32_t generatorMultiplier = 214013u;
inline constexpr std::uint32_t generatorIncrement = 2531011u;
inline constexpr int drawShift = 16;  // a draw is the state's bits from here on

constexpr std::uint32_t advancedState(std::uint32_t state) {
  return state * generatorMultiplier + generatorIncrement;
}
// Bits 16 to 30 of the state: bit 31 never reaches a draw.
constexpr std::uint32_t drawFromState(std::uint32_t state) {
  return (state >> drawShift) & largestDraw;
}

// n steps of the generator at once: s_n = multiplier * s_0 + increment (mod 2^32).
struct GeneratorJump {
  std::uint32_t multiplier = 1;
  std::uint32_t increment = 0;

  constexpr std::uint32_t apply(std::uint32_t state) const {
    return multiplier * state + increment;
  }
  // This jump followed by `next`.
  constexpr GeneratorJump then(GeneratorJump next) const {
    return {next.multiplier * multiplier, next.multiplier * increment + next.increment};
  }
};

// The jump over n draws, by repeated squaring.
constexpr GeneratorJump jumpOver(std::uint64_t n) {
  GeneratorJump result;
  GeneratorJump power{generatorMultiplier, generatorIncrement};
  for (; n != 0; n >>= 1) {
    if ((n & 1u) != 0) result = result.then(power);
    power = power.then(power);
  }
  return result;
}

class RandomSource {
 public:
  RandomSource() = default;
  explicit RandomSource(std::uint32_t seed) : state_(seed) {}

  // Seeds from the calendar time in whole seconds, reduced to 32 bits.
  void seedFromClock();
  void seed(std::uint32_t seed) { state_ = seed; }
  std::uint32_t state() const { return state_; }

  // Next integer draw r, 0 to 32767.
  std::uint32_t nextDraw() {
    state_ = advancedState(state_);
    return drawFromState(state_);
  }
  // Next deviate in [0, 1], 1 exactly when the draw is 32767.
  float uniformDeviate() {
    return static_cast<float>(static_cast<double>(nextDraw()) / largestDraw);
  }
  void skip(std::uint64_t draws) { state_ = jumpOver(draws).apply(state_); }

 private:
  std::uint32_t state_ = 0;
};

// The deviate of draw r as the program holds it: a float of the double quotient.
constexpr float deviateOfDraw(std::uint32_t r) {
  return static_cast<float>(static_cast<double>(r) / largestDraw);
}

// Smallest draw whose deviate is not below the double threshold (32768 when
// none is): comparing draws with it classifies exactly as comparing deviates
// would, float rounding included. The deviate grows with r, so a bisection.
constexpr std::uint32_t firstDrawNotBelow(double threshold) {
  std::uint32_t low = 0;
  std::uint32_t high = largestDraw + 1;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (deviateOfDraw(middle) < threshold) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}
