/*
 * Gives each size the step of the first sample reaching it; one sample can pass several.
 */
#include "model/cluster_passages.h"

#include <utility>

ClusterPassages::ClusterPassages(std::vector<std::int64_t> sizes)
    : sizes_(std::move(sizes)), steps_(sizes_.size()) {}

void ClusterPassages::add(std::int64_t step, std::int64_t largest) {
  while (passed_ < sizes_.size() && largest >= sizes_[passed_]) steps_[passed_++] = step;
}
