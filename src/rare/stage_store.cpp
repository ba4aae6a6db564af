/*
 * Keeps one point's stages as files and finds them again, whole or in shares. save names a file
 * from the record's own stage and share, and load builds the same name from its arguments, then
 * gives a record back only when the bytes decode and stageMismatch finds nothing. loadWhole builds
 * on load: it tries the stage's single file first, and failing that learns the number of shares
 * from the file names and joins them.
 */
#include "rare/stage_store.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "io/input_file.h"
#include "io/output_file.h"

StageStore::StageStore(std::string folder, std::uint64_t pointIndex, std::string version)
    : folder_(std::move(folder)), point_(pointIndex), version_(std::move(version)) {}

std::string StageStore::stageName(int stage) const {
  return "stage " + std::to_string(stage) + " of point " + std::to_string(point_);
}

std::string StageStore::path(int stage, std::int64_t shard, std::int64_t shards) const {
  std::string name = "point-" + std::to_string(point_) + "-stage-" + std::to_string(stage);
  // Point 3, stage 2, share 1 of 4 gives point-3-stage-2-share-1-of-4.ffs. With one share the name
  // has no share part, which is how loadWhole asks for the whole file.
  if (shards > 1) name += "-share-" + std::to_string(shard) + "-of-" + std::to_string(shards);
  return folder_ + "/" + name + ".ffs";
}

StageStore::Found StageStore::load(const FfsPlan& plan, const FfsPoint& point, int stage,
                                   std::int64_t shard, std::int64_t shards, StageRecord& record,
                                   std::string& error) const {
  const std::string name = path(stage, shard, shards);
  std::error_code missing;
  if (!std::filesystem::exists(name, missing)) return Found::missing;
  std::string reason;
  const std::optional<std::string> bytes = readBounded(name, largestStageFileBytes, reason);
  std::optional<StageRecord> read;
  if (bytes) read = decodedStage(*bytes, reason);
  // An empty reason means the record fits, so the test below catches a failed decode and a
  // mismatch alike, and the caller's record is written only after both have passed.
  if (read) reason = stageMismatch(*read, version_, plan, point, stage, shard, shards);
  if (!reason.empty()) {
    error = "--ffs-dir: " + displayName(name) + ": " + reason;
    return Found::refused;
  }
  record = std::move(*read);
  return Found::loaded;
}

std::vector<std::int64_t> StageStore::shareCounts(int stage) const {
  // The text after the stage number keeps stage 1 from matching the files of stage 10.
  const std::string prefix =
      "point-" + std::to_string(point_) + "-stage-" + std::to_string(stage) + "-share-";
  std::set<std::int64_t> counts;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const std::size_t of = name.find("-of-");
    if (name.rfind(prefix, 0) != 0 || of == std::string::npos) continue;
    const std::string count = name.substr(of + 4, name.size() - of - 4 - 4);
    // Digits only and at most 9 of them, so stoll can neither throw nor overflow.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ffs") != 0 || count.empty() ||
        count.find_first_not_of("0123456789") != std::string::npos || count.size() > 9)
      continue;
    counts.insert(std::stoll(count));
  }
  return {counts.begin(), counts.end()};
}

StageStore::Found StageStore::loadWhole(const FfsPlan& plan, const FfsPoint& point, int stage,
                                        StageRecord& record,
                                        std::vector<std::int64_t>& missingShares,
                                        std::int64_t& shards, std::string& error) const {
  missingShares.clear();
  shards = 1;
  const Found whole = load(plan, point, stage, 1, 1, record, error);
  // A whole file wins over shares beside it, and a refused one is not replaced by them. Stage 0 is
  // not split, so no shares are looked for.
  if (whole != Found::missing || stage == 0) return whole;
  const std::vector<std::int64_t> counts = shareCounts(stage);
  if (counts.empty()) return Found::missing;
  if (counts.size() > 1) {
    error = "--ffs-dir: " + stageName(stage) + " has shares of " + std::to_string(counts[0]) +
            " and of " + std::to_string(counts[1]) + ": keep the shares of one --shard K/N";
    return Found::refused;
  }
  shards = counts.front();
  std::vector<StageRecord> shares;
  for (std::int64_t k = 1; k <= shards; ++k) {
    StageRecord share;
    const Found found = load(plan, point, stage, k, shards, share, error);
    if (found == Found::refused) return found;
    // The loop goes on past a missing share so that the list names them all. The default record
    // pushed in its place is not joined, as the check after the loop returns first.
    if (found == Found::missing) missingShares.push_back(k);
    shares.push_back(std::move(share));
  }
  if (!missingShares.empty()) return Found::missing;
  record = joinedShares(std::move(shares));
  return Found::loaded;
}

bool StageStore::save(const StageRecord& record, std::string& error) const {
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  OutputFile file(path(record.stage, record.shard, record.shards));
  if (!file.write(encodedStage(record)) || !file.commit()) {
    error = file.error();
    return false;
  }
  return true;
}

// Needs at least one share, sorted by number. The next stage starts trial t from state t mod the
// number kept, so another order of the states would change its runs. Shares [0, 3), [3, 6) and [6,
// 10) become [0, 10): begin comes from the first, end from the last.
StageRecord joinedShares(std::vector<StageRecord> shares) {
  StageRecord whole = std::move(shares.front());
  for (std::size_t k = 1; k < shares.size(); ++k) {
    StageRecord& share = shares[k];
    whole.trials.trials += share.trials.trials;
    whole.trials.successes += share.trials.successes;
    whole.trials.unfinished += share.trials.unfinished;
    whole.trials.steps += share.trials.steps;
    whole.end = share.end;
    for (KeptState& state : share.kept) whole.kept.push_back(std::move(state));
  }
  whole.shard = 1;
  whole.shards = 1;
  return whole;
}
