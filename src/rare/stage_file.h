#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rare/ffs_plan.h"
#include "rare/ffs_sampler.h"

// One stage of one point's forward flux sampling as a file, so that a stage
// can run as a job of its own, a killed run resumes from the stages it has,
// and the shares of a stage's trials (a Slurm array) are joined before the
// next stage. What a stage measured, the states it kept, and everything
// that decided them: the program's version, the point, the plan, the stage
// and the share of its trials.
struct StageRecord {
  std::string version;
  FfsPlan plan;
  FfsPoint point;
  int stage = 0;
  // Trials [begin, end) of a trial stage, share `shard` of `shards`; stage
  // 0 is always whole.
  std::int64_t shard = 1;
  std::int64_t shards = 1;
  std::int64_t begin = 0;
  std::int64_t end = 0;
  FreeStage free;     // stage 0
  TrialStage trials;  // the others
  std::vector<KeptState> kept;
};

// Far more than any stage's states: a bound on the bytes read, not a limit
// anyone meets. A 32-bit build holds no more than half its address space
// in one piece.
inline constexpr std::size_t largestStageFileBytes = static_cast<std::size_t>(
    std::min<std::uint64_t>(std::uint64_t{1} << 40, std::numeric_limits<std::size_t>::max() / 2));

// The file's bytes, little-endian whatever the machine: a magic and format
// version, the record, and an FNV-1a checksum of everything before it.
std::string encodedStage(const StageRecord& record);
// The record, or nothing with `error` saying in one line why the bytes are
// not a stage file of this format (another format, a version this program
// does not read, cut short, damaged).
std::optional<StageRecord> decodedStage(std::string_view bytes, std::string& error);

// Empty when `record` is the stage `stage`, share `shard` of `shards`, of
// this plan and point from this program's version; otherwise what differs,
// in one line.
std::string stageMismatch(const StageRecord& record, const std::string& version,
                          const FfsPlan& plan, const FfsPoint& point, int stage, std::int64_t shard,
                          std::int64_t shards);

// Trials [begin, end) of share `shard` of `shards` of a stage of `trials`.
std::pair<std::int64_t, std::int64_t> shareOfTrials(std::int64_t trials, std::int64_t shard,
                                                    std::int64_t shards);
