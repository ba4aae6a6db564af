#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "rare/ffs_plan.h"

// A state kept at an interface, and the stage-0 crossing it descends from.
struct KeptState {
  std::vector<std::uint64_t> planes;
  std::uint64_t ancestor = 0;
};

// Stage 0: the free runs and their crossings of the first interface.
struct FreeStage {
  std::int64_t runs = 0;
  std::int64_t crossings = 0;
  double siteSteps = 0;  // sites times the steps watched, over the runs
  // Runs that reached the last interface on their own: a jam within reach
  // of brute force, and time in the jam that the flux does not count.
  std::int64_t jammedRuns = 0;
};

// One stage after the first: trials from interface i - 1 towards i.
struct TrialStage {
  std::int64_t trials = 0;
  std::int64_t successes = 0;
  std::int64_t unfinished = 0;  // gave up after the window's measuring steps: failures
  std::int64_t steps = 0;       // over the trials
};

struct FreeOutcome {
  FreeStage stage;
  std::vector<KeptState> kept;
};

struct TrialOutcome {
  TrialStage stage;
  std::vector<KeptState> kept;  // the successes, in trial order
};

// What a stage reports as it goes: units done (crossings, or trials) of
// this stage alone.
using StageProgress = std::function<void(std::uint64_t done)>;

// Runs stage 0 of `point`: free runs from the canonical fill, run r keyed
// trialKey(plan, point, 0, r), until the runs so far have plan.trials
// crossings, or plan.maximumFreeRuns() runs. Nothing when `stop` was raised.
std::optional<FreeOutcome> runFreeStage(const FfsPlan& plan, const FfsPoint& point, int threads,
                                        const StageProgress& progress,
                                        const std::atomic<bool>& stop);

// Runs trials [begin, end) of stage `stage` (1 to the interfaces' count - 1)
// from `from`, the states kept at interface stage - 1: trial t starts from
// state t mod from.size() with the stream trialKey(plan, point, stage, t).
std::optional<TrialOutcome> runTrialStage(const FfsPlan& plan, const FfsPoint& point, int stage,
                                          const std::vector<KeptState>& from, std::int64_t begin,
                                          std::int64_t end, int threads,
                                          const StageProgress& progress,
                                          const std::atomic<bool>& stop);

// The order parameter: the particles of the largest cluster.
class CompactLattice;
std::int64_t orderParameterOf(const CompactLattice& torus);

// A point's runs as forward flux sampling takes them, the pilot's too:
// random starts of exactly the point's density on streams of their own.
RunSettings ffsSettings(const FfsPoint& point);
