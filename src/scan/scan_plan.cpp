#include "scan_plan.h"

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
  ScanPoint p;
  p.density = densities_[pointIndex % densityCount];
  p.bias = biases_[(pointIndex / densityCount) % biasCount];
  p.size = sizes_[pointIndex / densityCount / biasCount];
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
