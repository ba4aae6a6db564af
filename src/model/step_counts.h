#pragma once

#include <cstdint>

#include "model/cell.h"

// The departures of one time step by species and direction, and the sums
// taken from them. Sums are wide, so that counts read back from a report
// (up to nine digits each) cannot overflow before they are bounded.
struct StepCounts {
  // [0] species A, [1] species B; within each, by direction code.
  std::int32_t departures[2][4] = {};

  // Departures in each species' favoured directions (N and E for A, S and W
  // for B), and in its unfavoured ones.
  std::int64_t favoured() const {
    const auto& a = departures[0];
    const auto& b = departures[1];
    return std::int64_t{a[north]} + a[east] + b[south] + b[west];
  }
  std::int64_t unfavoured() const {
    const auto& a = departures[0];
    const auto& b = departures[1];
    return std::int64_t{a[south]} + a[west] + b[north] + b[east];
  }
  // Favoured departures count +1, the others -1: the report's TOT.
  std::int64_t netCurrent() const { return favoured() - unfavoured(); }
  std::int64_t moves() const { return favoured() + unfavoured(); }

  friend bool operator==(const StepCounts& x, const StepCounts& y) {
    for (int s = 0; s < 2; ++s) {
      for (int d = 0; d < 4; ++d) {
        if (x.departures[s][d] != y.departures[s][d]) return false;
      }
    }
    return true;
  }
  friend bool operator!=(const StepCounts& x, const StepCounts& y) { return !(x == y); }
};
