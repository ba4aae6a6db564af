#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rare/ffs_plan.h"

// A short pilot of a point's FFS, on streams of its own (never the real
// trials'), that places the interfaces (--ffs auto) and tells what the plan
// will cost (--ffs-estimate).
//
// Free runs (16, of the warm-up and at most 2000 steps) give the free
// state's largest cluster: without a basin given,
// the basin is one above its median and the first interface its 99th
// percentile, above the basin (each the median over the runs of a run's own,
// so that a run that jams in the pilot moves neither). From the states at an interface, pilot
// trials run until they fall below the basin, and the next interface is the largest lambda that 30%
// of them reach (at least one more): a crossing probability of about 0.3. Once 90% of them reach
// twice the interface (or every particle), the nucleus grows on its own; that is the last
// interface. With `autoEnd` (--ffs auto:END) the interfaces stop at END instead: a tiny torus's jam
// holds too few particles to double.
struct FfsPilot {
  std::int64_t basin = 0;
  std::vector<std::int64_t> interfaces;
  // Stage 0: crossings of the first interface over the site-steps watched.
  std::int64_t crossings = 0;
  double siteSteps = 0;
  // Per stage after the first: the share of pilot trials that reached the
  // interface and their mean length in steps.
  std::vector<double> reached;
  std::vector<double> meanSteps;
};

// Pilot trials per interface and free runs.
inline constexpr int pilotTrials = 64;
inline constexpr int pilotFreeRuns = 16;

// `plan.interfaces` empty places them; otherwise the pilot measures those.
// Nothing when `stop` was raised, or (`error` set) when the free runs never
// crossed the first interface or the pilot could place none.
std::optional<FfsPilot> pilotOf(const FfsPlan& plan, const FfsPoint& point, bool basinGiven,
                                std::int64_t autoEnd, int threads, const std::atomic<bool>& stop,
                                std::string& error);
