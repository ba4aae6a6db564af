#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/step_counts.h"
#include "scan/scan_lattice.h"
#include "scan/scan_plan.h"

// The last tenth of a run's steps, rounded up, over which its late measures
// are taken.
int lateStepCount(int steps);

// The net current per step is kept in at most this many bins of consecutive
// steps, so that a picture of a long run stays small.
int currentBinCount(int steps);
// The first step of bin b (of currentBinCount(steps)); b = bin count gives steps.
std::int64_t firstStepOfBin(std::int64_t bin, int steps);

// What a run keeps of its steps besides its measures.
struct KeptSteps {
  bool counts = false;    // every step's counts, for the series
  bool currents = false;  // the binned net current, for the picture
};

// One run and what the tables and the picture need from it.
struct RunResult {
  std::uint64_t run = 0;  // index in the whole scan
  std::int64_t second = 0;
  SpeciesCounts particles;
  std::int64_t firstCurrent = 0;
  // Sums over the last tenth of the steps.
  std::int64_t lateCurrent = 0;
  std::int64_t lateMoves = 0;
  std::vector<StepCounts> stepCounts;
  std::vector<std::int64_t> currentBins;  // sums of the net current per bin
};

// Steps one run of `point` seeded with `second` to its end, checking `stop`
// between steps. False when it was raised before the run was done.
bool runOnce(const ScanPoint& point, std::int64_t second, int steps, KeptSteps kept,
             const std::atomic<bool>& stop, RunResult& result);

// The run's measures of the current, as the runs table gives them.
struct RunMeasures {
  double lateCurrent = 0;     // mean net current per step over the last tenth
  double velocity = 0;        // that per particle; 0 with no particle
  double currentPerSite = 0;  // that per site
  double jam = 0;             // share of particles that did not hop there; 0 with none
};

RunMeasures measuresOf(const RunResult& result, const ScanPoint& point, int steps);
