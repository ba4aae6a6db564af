#pragma once

#include <cstdint>

// The most steps a run takes: the step counter and the tables' step columns
// are 32-bit.
inline constexpr std::int64_t maximumSteps = 2147483647;

// The steps of a run: a warm-up that is run but not measured, then the
// measuring window.
struct RunWindow {
  int warmup = 0;
  int measure = 1;

  int steps() const { return warmup + measure; }
  // --steps T: the window is the last tenth of the steps, rounded up.
  static RunWindow ofSteps(int steps) {
    const int late = steps / 10 + (steps % 10 != 0 ? 1 : 0);
    return {steps - late, late};
  }
};
