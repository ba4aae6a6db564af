#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "rare/ffs_estimate.h"
#include "rare/ffs_plan.h"
#include "rare/ffs_sampler.h"

// A whole FFS of one point in one process: stage 0, then every stage from
// the states the one before kept, until the last interface or a stage
// without success.
struct FfsPointRun {
  FfsMeasured measured;
  // The states kept at the last interface reached (for pictures of the
  // nucleus), and at each interface's index.
  std::vector<std::vector<KeptState>> kept;
};

// Units of progress of one point: plan.trials per interface.
std::uint64_t progressUnits(const FfsPlan& plan);

// `progress` gets the units done of this point. Nothing when `stop` was raised.
std::optional<FfsPointRun> runFfsPoint(const FfsPlan& plan, const FfsPoint& point, int threads,
                                       const std::function<void(std::uint64_t)>& progress,
                                       const std::atomic<bool>& stop);
