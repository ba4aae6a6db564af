#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/run_settings.h"
#include "model/run_window.h"

// Forward flux sampling of one point: the way from the free state to the jam
// cut at interfaces of the order parameter lambda, the particles of the
// largest cluster. Stage 0 runs the free state and keeps a state at every
// crossing of the first interface that comes from below the basin; stage
// i + 1 launches trials from the states kept at interface i until lambda
// reaches interface i + 1 (kept) or falls below the basin.
struct FfsPlan {
  std::vector<std::int64_t> interfaces;  // increasing, the first above the basin
  std::int64_t basin = 0;                // lambda_A: a trial below it is back in the free state
  std::int64_t trials = 100;             // per stage, and stage 0's crossings
  int every = 1;                         // lambda is evaluated after every k-th step
  std::uint32_t seed = 0;                // the first second's, shared by the scan's points

  // Stage 0 runs at most this many runs of the window for its crossings.
  std::int64_t maximumFreeRuns() const { return 10 * trials; }
  int stageCount() const { return static_cast<int>(interfaces.size()); }
};

// The point that an FFS plan samples: the run it starts from (canonical
// fill, counter generator) and its window. Stage 0's runs warm up for the
// window's warm-up and then watch for crossings for its measuring steps; a
// trial gives up (a failure, counted apart) after the measuring steps.
struct FfsPoint {
  RunSettings settings;
  RunWindow window;
};

// How often lambda is evaluated without --ffs-every: a largest cluster costs
// about 1.4 sweeps of a 16 x 16 torus, 3.6 of a 128 x 128 one, 6 of 256 x 256
// and 10 of 512 x 512 (one thread, AVX2 sweeps), about half a sweep more per
// doubling of the sites from 900 on; every 2 + d steps, d those doublings,
// keeps the clustering below the stepping.
int defaultFfsEvery(std::int64_t sites);

// The basin when none is given: half the first interface.
std::int64_t defaultBasin(std::int64_t firstInterface);

// One line saying what is wrong with the interfaces and basin for a torus
// of `particles` particles (`where` names it), or empty when they are fine.
std::string interfaceFault(const std::vector<std::int64_t>& interfaces, std::int64_t basin,
                           std::int64_t particles, const std::string& where);

// The key of a trial's counter generator: a hash of the plan's seed, the
// point's values, the stage (0 for the free runs) and the trial, so that
// each trial has a stream of its own whatever else the scan holds and
// whichever thread runs it.
std::uint64_t trialKey(const FfsPlan& plan, const FfsPoint& point, int stage, std::uint64_t trial);
