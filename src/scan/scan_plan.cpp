/*
 * Lays out a scan as a grid of points and splits its runs into shares of about equal work. Points
 * and runs follow one nested order: density varies fastest, then start, bias, size and window. All
 * runs of one size and window form a block, and each run in a block costs the same, so work and
 * run indices convert block by block without visiting single runs.
 */
#include "scan/scan_plan.h"

#include <algorithm>
#include <utility>

ScanPlan::ScanPlan(std::vector<double> densities, std::vector<double> biases,
                   std::vector<TorusSize> sizes, std::int64_t runsPerPoint,
                   std::int64_t firstSecond, std::vector<RunWindow> windows,
                   std::vector<Start> starts)
    : densities_(std::move(densities)),
      biases_(std::move(biases)),
      sizes_(std::move(sizes)),
      windows_(std::move(windows)),
      starts_(std::move(starts)),
      runsPerPoint_(runsPerPoint),
      firstSecond_(firstSecond) {}

std::uint64_t ScanPlan::pointCount() const {
  return static_cast<std::uint64_t>(densities_.size()) * starts_.size() * biases_.size() *
         sizes_.size() * windows_.size();
}

int ScanPlan::maximumSteps() const {
  int most = 0;
  for (const RunWindow& window : windows_) most = std::max(most, window.steps());
  return most;
}

ScanPoint ScanPlan::point(std::uint64_t pointIndex) const {
  // Each index is below its list's size, so it fits a size_t on 32-bit targets too.
  const auto next = [&pointIndex](std::uint64_t count) {
    // Peels off one mixed-radix digit, so the calls below must keep their order. With 3 densities
    // and 2 starts, index 7 gives density 1 and leaves 2, then start 0 and leaves 1 for the bias.
    const auto index = static_cast<std::size_t>(pointIndex % count);
    pointIndex /= count;
    return index;
  };
  ScanPoint p;
  p.density = densities_[next(densities_.size())];
  p.start = starts_[next(starts_.size())];
  p.bias = biases_[next(biases_.size())];
  p.size = sizes_[next(sizes_.size())];
  // What remains is the window index with no modulo taken, so pointIndex must be below
  // pointCount().
  p.window = windows_[static_cast<std::size_t>(pointIndex)];
  return p;
}

std::uint64_t ScanPlan::runsPerBlock() const {
  return static_cast<std::uint64_t>(densities_.size()) * starts_.size() * biases_.size() *
         static_cast<std::uint64_t>(runsPerPoint_);
}

// The work of one run of the block: the window is the outer loop of the
// order, the size the next.
std::uint64_t ScanPlan::workOfBlock(std::size_t block) const {
  const TorusSize& size = sizes_[block % sizes_.size()];
  const RunWindow& window = windows_[block / sizes_.size()];
  return static_cast<std::uint64_t>(size.rows) * static_cast<std::uint64_t>(size.cols) *
         static_cast<std::uint64_t>(window.steps());
}

std::uint64_t ScanPlan::workBefore(std::uint64_t run) const {
  const std::uint64_t perBlock = runsPerBlock();
  std::uint64_t work = 0;
  for (std::size_t block = 0; block < blockCount() && run > 0; ++block) {
    // The last block reached may count only in part.
    const std::uint64_t runs = std::min(run, perBlock);
    work += runs * workOfBlock(block);
    run -= runs;
  }
  return work;
}

bool ScanPlan::workIsBounded() const {
  constexpr std::uint64_t limit = std::uint64_t{1} << 62;
  const std::uint64_t perBlock = runsPerBlock();
  std::uint64_t work = 0;
  for (std::size_t block = 0; block < blockCount(); ++block) {
    // A run's work is below 2^31 sites times 2^31 steps, so the product fits.
    const std::uint64_t each = workOfBlock(block);
    // Dividing the room left avoids forming a product that could overflow; work never exceeds
    // limit, so the subtraction cannot wrap.
    if (each > (limit - work) / perBlock) return false;
    work += perBlock * each;
  }
  return true;
}

std::uint64_t ScanPlan::runAtWork(std::uint64_t work) const {
  const std::uint64_t perBlock = runsPerBlock();
  std::uint64_t first = 0;
  for (std::size_t block = 0; block < blockCount(); ++block) {
    const std::uint64_t each = workOfBlock(block);
    // Rounds down to the run holding this unit of work. With 10 runs per block costing 4 then 8,
    // work 50 leaves 10 after the first block and gives run 10 + 10 / 8 = 11. A block of zero work
    // is passed over before the division.
    if (work < perBlock * each) return first + work / each;
    work -= perBlock * each;
    first += perBlock;
  }
  return runCount();
}

RunRange ScanPlan::share(std::int64_t shard, std::int64_t shardCount) const {
  // k * whole / N without passing 2^64: the whole is below 2^62 and N below 2^31.
  const std::uint64_t whole = work();
  const auto n = static_cast<std::uint64_t>(shardCount);
  const auto boundary = [&](std::uint64_t k) {
    if (k == n) return runCount();
    // Equals whole * k / n rounded down: for 10, k = 2 and n = 3, 3 * 2 + 1 * 2 / 3 = 6.
    return runAtWork((whole / n) * k + (whole % n) * k / n);
  };
  // Shards count from 1, and neighbours compute the same boundary, so their ranges meet without
  // gap or overlap.
  return {boundary(static_cast<std::uint64_t>(shard - 1)),
          boundary(static_cast<std::uint64_t>(shard))};
}
