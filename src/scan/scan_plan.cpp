#include "scan/scan_plan.h"

#include <utility>

ScanPlan::ScanPlan(std::vector<double> densities, std::vector<double> biases,
                   std::vector<TorusSize> sizes, std::int64_t runsPerPoint,
                   std::int64_t firstSecond)
    : densities_(std::move(densities)),
      biases_(std::move(biases)),
      sizes_(std::move(sizes)),
      runsPerPoint_(runsPerPoint),
      firstSecond_(firstSecond) {}

std::uint64_t ScanPlan::pointCount() const {
  return static_cast<std::uint64_t>(densities_.size()) * biases_.size() * sizes_.size();
}

ScanPoint ScanPlan::point(std::uint64_t pointIndex) const {
  const std::uint64_t densityCount = densities_.size();
  const std::uint64_t biasCount = biases_.size();
  // Each index is below its list's size, so it fits a size_t on 32-bit targets too.
  const auto at = [](std::uint64_t index) { return static_cast<std::size_t>(index); };
  ScanPoint p;
  p.density = densities_[at(pointIndex % densityCount)];
  p.bias = biases_[at((pointIndex / densityCount) % biasCount)];
  p.size = sizes_[at(pointIndex / densityCount / biasCount)];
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
