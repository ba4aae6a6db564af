#pragma once

#include <cstdint>
#include <vector>

#include "io/value_lists.h"

// The steps of a run: a warm-up that is run but not measured, then the
// measuring window.
struct RunWindow {
  int warmup = 0;
  int measure = 1;

  int steps() const { return warmup + measure; }
  // --steps T: the window is the last tenth of the steps, rounded up.
  static RunWindow ofSteps(int steps);
};

// One point of the scan: the parameters its runs share.
struct ScanPoint {
  double density = 0;
  double bias = 0;
  TorusSize size;
  RunWindow window = RunWindow::ofSteps(100);
};

// The runs of a scan in their fixed order: point by point (window, then
// size, then bias, then density, each in the order given; the warm-ups
// within each measuring window), and within a point by second. Run k
// of a point is seeded with clock second firstSecond + k, as nelvar seeds
// itself from the clock, so every run can be replayed.
class ScanPlan {
 public:
  ScanPlan() = default;
  ScanPlan(std::vector<double> densities, std::vector<double> biases, std::vector<TorusSize> sizes,
           std::int64_t runsPerPoint, std::int64_t firstSecond,
           std::vector<RunWindow> windows = {RunWindow::ofSteps(100)});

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

  const std::vector<double>& densities() const { return densities_; }
  const std::vector<double>& biases() const { return biases_; }
  const std::vector<TorusSize>& sizes() const { return sizes_; }
  const std::vector<RunWindow>& windows() const { return windows_; }
  // The longest run's steps.
  int maximumSteps() const;

 private:
  std::vector<double> densities_;
  std::vector<double> biases_;
  std::vector<TorusSize> sizes_;
  std::vector<RunWindow> windows_;
  std::int64_t runsPerPoint_ = 1;
  std::int64_t firstSecond_ = 0;
};

// The runs [begin, end) of the K-th of N shares: consecutive, as equal as
// whole runs allow, so that the shares in order are the whole scan.
struct RunRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;

  std::uint64_t size() const { return end - begin; }
};

RunRange shardOf(std::uint64_t runCount, std::int64_t shard, std::int64_t shardCount);
