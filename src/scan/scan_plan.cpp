#include "scan/scan_plan.h"

#include <algorithm>
#include <utility>

RunWindow RunWindow::ofSteps(int steps) {
  const int late = steps / 10 + (steps % 10 != 0 ? 1 : 0);
  return {steps - late, late};
}

ScanPlan::ScanPlan(std::vector<double> densities, std::vector<double> biases,
                   std::vector<TorusSize> sizes, std::int64_t runsPerPoint,
                   std::int64_t firstSecond, std::vector<RunWindow> windows)
    : densities_(std::move(densities)),
      biases_(std::move(biases)),
      sizes_(std::move(sizes)),
      windows_(std::move(windows)),
      runsPerPoint_(runsPerPoint),
      firstSecond_(firstSecond) {}

std::uint64_t ScanPlan::pointCount() const {
  return static_cast<std::uint64_t>(densities_.size()) * biases_.size() * sizes_.size() *
         windows_.size();
}

int ScanPlan::maximumSteps() const {
  int most = 0;
  for (const RunWindow& window : windows_) most = std::max(most, window.steps());
  return most;
}

ScanPoint ScanPlan::point(std::uint64_t pointIndex) const {
  const std::uint64_t densityCount = densities_.size();
  const std::uint64_t biasCount = biases_.size();
  // Each index is below its list's size, so it fits a size_t on 32-bit targets too.
  const auto at = [](std::uint64_t index) { return static_cast<std::size_t>(index); };
  ScanPoint p;
  p.density = densities_[at(pointIndex % densityCount)];
  p.bias = biases_[at((pointIndex / densityCount) % biasCount)];
  const std::uint64_t sizeCount = sizes_.size();
  p.size = sizes_[at((pointIndex / densityCount / biasCount) % sizeCount)];
  p.window = windows_[at(pointIndex / densityCount / biasCount / sizeCount)];
  return p;
}

RunRange shardOf(std::uint64_t runCount, std::int64_t shard, std::int64_t shardCount) {
  // runCount * shard can pass 2^64 only for absurd scans; split the product.
  const auto n = static_cast<std::uint64_t>(shardCount);
  const auto boundary = [&](std::uint64_t k) {
    return (runCount / n) * k + (runCount % n) * k / n;
  };
  return {boundary(static_cast<std::uint64_t>(shard - 1)),
          boundary(static_cast<std::uint64_t>(shard))};
}
