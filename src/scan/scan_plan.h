#pragma once

#include <cstdint>
#include <vector>

#include "io/value_lists.h"
#include "model/run_definition.h"
#include "model/run_settings.h"
#include "model/run_window.h"

// A range [begin, end) of the plan's runs.
struct RunRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;

  std::uint64_t size() const { return end - begin; }
};

// One point of the scan: the parameters its runs share.
struct ScanPoint {
  double density = 0;
  double bias = 0;
  TorusSize size;
  RunWindow window = RunWindow::ofSteps(defaultSteps);
  Start start = defaultStart;
};

// The runs of a scan in their fixed order: point by point (window, then
// size, then bias, then start, then density, each in the order given; the
// warm-ups within each measuring window), and within a point by second.
// The densities of one (window, size, bias, start) are consecutive points:
// the chain that a ramp goes along. Run k
// of a point is seeded with clock second firstSecond + k, as nelvar seeds
// itself from the clock, so every run can be replayed.
class ScanPlan {
 public:
  ScanPlan() = default;
  ScanPlan(std::vector<double> densities, std::vector<double> biases, std::vector<TorusSize> sizes,
           std::int64_t runsPerPoint, std::int64_t firstSecond,
           std::vector<RunWindow> windows = {RunWindow::ofSteps(defaultSteps)},
           std::vector<Start> starts = {defaultStart});

  std::uint64_t pointCount() const;
  std::uint64_t runCount() const {
    return pointCount() * static_cast<std::uint64_t>(runsPerPoint_);
  }
  std::int64_t runsPerPoint() const { return runsPerPoint_; }

  ScanPoint point(std::uint64_t pointIndex) const;
  std::uint64_t pointOfRun(std::uint64_t run) const {
    return run / static_cast<std::uint64_t>(runsPerPoint_);
  }
  std::int64_t secondOfRun(std::uint64_t run) const {
    return firstSecond_ +
           static_cast<std::int64_t>(run % static_cast<std::uint64_t>(runsPerPoint_));
  }

  // The work of the runs before `run`: a run's work is its sites times its
  // steps.
  std::uint64_t workBefore(std::uint64_t run) const;
  std::uint64_t work() const { return workBefore(runCount()); }
  // Whether work() fits the arithmetic of the shares: below 2^62.
  bool workIsBounded() const;

  // The K-th of N shares of the runs: consecutive, so that the shares in
  // order are the whole scan, and of equal work, each within one run's work
  // of 1/N of the whole. A scan of one size and window gets shares as equal
  // in runs as whole runs allow; one run of more work than a share leaves
  // some shares empty.
  RunRange share(std::int64_t shard, std::int64_t shardCount) const;

  const std::vector<double>& densities() const { return densities_; }
  const std::vector<double>& biases() const { return biases_; }
  const std::vector<TorusSize>& sizes() const { return sizes_; }
  const std::vector<RunWindow>& windows() const { return windows_; }
  const std::vector<Start>& starts() const { return starts_; }
  // The longest run's steps.
  int maximumSteps() const;

 private:
  std::vector<double> densities_;
  std::vector<double> biases_;
  std::vector<TorusSize> sizes_;
  std::vector<RunWindow> windows_;
  std::vector<Start> starts_;
  std::int64_t runsPerPoint_ = 1;
  std::int64_t firstSecond_ = 0;

  // The runs of one window and size are one block of runs of equal work.
  std::uint64_t runsPerBlock() const;
  std::uint64_t workOfBlock(std::size_t block) const;
  std::size_t blockCount() const { return windows_.size() * sizes_.size(); }
  // The last run that starts at or before `work`.
  std::uint64_t runAtWork(std::uint64_t work) const;
};
