#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// When a run's largest cluster first reaches each of a list of sizes (in
// particles): the nucleus's growth, whose last passages before the jam rule
// flags the run give the lag between a nucleus and its jam.
class ClusterPassages {
 public:
  ClusterPassages() = default;
  // `sizes` ascending, each once.
  explicit ClusterPassages(std::vector<std::int64_t> sizes);

  // The largest cluster after `step` steps; the samples come in order.
  void add(std::int64_t step, std::int64_t largest);
  // Whether a sample can still pass a size: once every size is passed the
  // clusters need not be counted any more.
  bool waiting() const { return passed_ < sizes_.size(); }
  const std::vector<std::int64_t>& sizes() const { return sizes_; }
  // Per size, the first sample's step at or above it; nothing when none was.
  const std::vector<std::optional<std::int64_t>>& steps() const { return steps_; }

 private:
  std::vector<std::int64_t> sizes_;
  std::vector<std::optional<std::int64_t>> steps_;
  std::size_t passed_ = 0;  // the sizes passed, the smallest ones
};
