#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rare/stage_file.h"

// The stage files of one point in a folder: point-P-stage-S.ffs for a
// stage run whole, point-P-stage-S-share-K-of-N.ffs for a share of its
// trials. Each is written through io's commit, complete or not at all, so
// a run killed at any moment leaves whole stages and shares behind.
class StageStore {
 public:
  StageStore(std::string folder, std::uint64_t pointIndex, std::string version);

  std::string path(int stage, std::int64_t shard, std::int64_t shards) const;
  // "stage S of point P", for what concerns a stage whole, however many files.
  std::string stageName(int stage) const;

  enum class Found { missing, loaded, refused };
  // Stage `stage` whole: its file, or every share of one N joined in order.
  // Missing when neither is there, and then `missingShares` lists the shares
  // of the N found (empty for none); refused, with `error`, when a file is
  // damaged or of other parameters.
  Found loadWhole(const FfsPlan& plan, const FfsPoint& point, int stage, StageRecord& record,
                  std::vector<std::int64_t>& missingShares, std::int64_t& shards,
                  std::string& error) const;
  // One file: missing, or loaded and checked against what it must be.
  Found load(const FfsPlan& plan, const FfsPoint& point, int stage, std::int64_t shard,
             std::int64_t shards, StageRecord& record, std::string& error) const;
  bool save(const StageRecord& record, std::string& error) const;

  const std::string& version() const { return version_; }

 private:
  // The N of the shares of `stage` found in the folder.
  std::vector<std::int64_t> shareCounts(int stage) const;

  std::string folder_;
  std::uint64_t point_ = 0;
  std::string version_;
};

// The shares of one stage put together in share order: the stage as one
// process would have run it.
StageRecord joinedShares(std::vector<StageRecord> shares);
