#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view/report.h"

// nelvar's run of one seed, state by state, in the report's terms.
struct Run {
  std::uint32_t seed = 0;  // below 2^31; the clock seconds are seed and seed + 2^31
  double density = configurations[0].density;
  std::array<LatticeRows, reportSteps + 1> states{};  // the initial one, then after each step
  std::array<StepCounts, reportSteps> steps{};
  std::array<int, reportShifts> initialAutocorrelation{};
  std::array<int, reportShifts> finalAutocorrelation{};

  std::uint32_t firstSecond() const { return seed; }
  std::uint32_t secondSecond() const { return seed + 0x80000000u; }
  const char* kind() const { return configurationOf(density).name; }
};

Run replay(std::uint32_t seed, double density);

// "1700000000 (2023-11-14 22:13:20 UTC)"
std::string describeSecond(std::uint32_t second);

// What the replay says of a report.
struct Verdict {
  std::optional<Run> run;  // the run that gives every line, if one does
  std::string message;     // one line, starting with the report's name
};

// Finds the seeds that give the report's initial lattice at either density,
// searching on `threads` threads, and checks every line against their runs.
Verdict checkReport(const Report& report, unsigned threads);
