#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rare/ffs_estimate.h"
#include "rare/ffs_plan.h"
#include "rare/ffs_sampler.h"

class StageStore;

// A whole FFS of one point: stage 0, then every stage from the states the
// one before kept, until the last interface or a stage without success.
struct FfsPointRun {
  FfsMeasured measured;
  // The states kept at each interface reached; only the last one's are
  // still held once the stage after it has run.
  std::vector<std::vector<KeptState>> kept;
  // The first state kept at each interface reached, for a picture of the
  // nucleus there.
  std::vector<KeptState> firstKept;
};

// Units of progress of one point: plan.trials per interface.
std::uint64_t progressUnits(const FfsPlan& plan);

// `progress` gets the units done of this point. With a `store`, each stage
// found there is read instead of run (its missing shares run, and joined
// to the others), and each stage or share run is written there as soon as
// it is done, so that a killed run resumes. Nothing when `stop` was raised
// (`error` empty) or a stage file was refused or could not be written
// (`error` says so).
std::optional<FfsPointRun> runFfsPoint(const FfsPlan& plan, const FfsPoint& point, int threads,
                                       const std::function<void(std::uint64_t)>& progress,
                                       const std::atomic<bool>& stop, const StageStore* store,
                                       std::string& error);

// Runs share `shard` of `shards` of the trials of stage `stage` (0 only
// whole) from the stage before, which `store` must hold whole or in
// shares, and writes it there; a share already there is left as it is.
// False when stopped or refused, as above.
bool runFfsStageShare(const FfsPlan& plan, const FfsPoint& point, int stage, std::int64_t shard,
                      std::int64_t shards, int threads,
                      const std::function<void(std::uint64_t)>& progress,
                      const std::atomic<bool>& stop, const StageStore& store, std::string& error);
