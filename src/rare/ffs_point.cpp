/*
 * Carries one point through its stages, taking each from a store where it can and running it where
 * it cannot. runFfsPoint loops over the stages and hands the states kept by one to the next, while
 * gathering the counts the estimate needs. wholeStage decides between reading, filling in missing
 * shares and running whole, and ran does the sampling into a record whose identity recordOf has
 * set. runFfsStageShare does a single share instead, with the store as its only link to the stage
 * before. Stages must go in order, since a trial's start state and ancestor come from the previous
 * stage's kept states.
 */
#include "rare/ffs_point.h"

#include "rare/stage_store.h"

// Full trials are counted for each stage even if the run ends early; runFfsPoint then jumps to
// this total.
std::uint64_t progressUnits(const FfsPlan& plan) {
  return static_cast<std::uint64_t>(plan.trials) * static_cast<std::uint64_t>(plan.stageCount());
}

namespace {

// Shares count from 1, so the whole stage is share 1 of 1. Stage 0 has no range of trials, as its
// length depends on the crossings it finds, and its begin and end stay 0.
StageRecord recordOf(const FfsPlan& plan, const FfsPoint& point, int stage, std::int64_t shard,
                     std::int64_t shards, const std::string& version) {
  StageRecord record;
  record.version = version;
  record.plan = plan;
  record.point = point;
  record.stage = stage;
  record.shard = shard;
  record.shards = shards;
  const auto [begin, end] = shareOfTrials(plan.trials, shard, shards);
  record.begin = stage == 0 ? 0 : begin;
  record.end = stage == 0 ? 0 : end;
  return record;
}

// Runs one stage or share into `record`, whose identity is set; the states
// of the stage before in `from`.
bool ran(StageRecord& record, const std::vector<KeptState>& from, int threads,
         const std::function<void(std::uint64_t)>& progress, const std::atomic<bool>& stop) {
  // Stage 0 starts from random fills and ignores from.
  if (record.stage == 0) {
    std::optional<FreeOutcome> free =
        runFreeStage(record.plan, record.point, threads, progress, stop);
    if (!free) return false;
    record.free = free->stage;
    record.kept = std::move(free->kept);
    return true;
  }
  std::optional<TrialOutcome> trials =
      runTrialStage(record.plan, record.point, record.stage, from, record.begin, record.end,
                    threads, progress, stop);
  if (!trials) return false;
  record.trials = trials->stage;
  record.kept = std::move(trials->kept);
  return true;
}

// Stage `stage` whole: from the store, its missing shares run first, or run
// whole (and stored).
std::optional<StageRecord> wholeStage(const FfsPlan& plan, const FfsPoint& point, int stage,
                                      const std::vector<KeptState>& from, int threads,
                                      const std::function<void(std::uint64_t)>& progress,
                                      const std::atomic<bool>& stop, const StageStore* store,
                                      std::string& error) {
  const std::string version = store ? store->version() : std::string();
  StageRecord record;
  if (store) {
    std::vector<std::int64_t> missing;
    std::int64_t shards = 1;
    const StageStore::Found found =
        store->loadWhole(plan, point, stage, record, missing, shards, error);
    // Three outcomes remain apart here: a refused file ends the run, a loaded stage is returned,
    // and a missing one goes on. A non-empty missing then means that the stage was begun in
    // shares, an empty one that it is to be run whole.
    if (found == StageStore::Found::refused) return std::nullopt;
    if (found == StageStore::Found::loaded) return record;
    for (const std::int64_t shard : missing) {
      StageRecord share = recordOf(plan, point, stage, shard, shards, version);
      // A share's progress would start again from 0 each time, so it is dropped; the caller
      // reports the full stage afterwards.
      if (!ran(
              share, from, threads, [&](std::uint64_t) {}, stop) ||
          !store->save(share, error))
        return std::nullopt;
    }
    // The shares just written are read back with those already there, so the joined record comes
    // from loadWhole in either case.
    if (!missing.empty()) {
      if (store->loadWhole(plan, point, stage, record, missing, shards, error) !=
          StageStore::Found::loaded)
        return std::nullopt;
      return record;
    }
  }
  record = recordOf(plan, point, stage, 1, 1, version);
  if (!ran(record, from, threads, progress, stop)) return std::nullopt;
  if (store && !store->save(record, error)) return std::nullopt;
  return record;
}

// A state read back must descend from one of stage 0's crossings (its own
// file checks that one), or the bootstrap over them would index past them.
bool descendFromStageZero(const StageRecord& record, const FreeStage& free, const StageStore& store,
                          std::string& error) {
  // Stage 0 passes before free is looked at, because the caller fills free only after this check.
  // For later stages ancestors count from 0: with 100 crossings 99 passes and 100 is refused.
  if (record.stage == 0) return true;
  for (const KeptState& state : record.kept) {
    if (state.ancestor >= static_cast<std::uint64_t>(free.crossings)) {
      error = "--ffs-dir: " + store.stageName(record.stage) +
              ": damaged: a state descends from no crossing of stage 0";
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<FfsPointRun> runFfsPoint(const FfsPlan& plan, const FfsPoint& point, int threads,
                                       const std::function<void(std::uint64_t)>& progress,
                                       const std::atomic<bool>& stop, const StageStore* store,
                                       std::string& error) {
  FfsPointRun run;
  run.measured.interfaces = plan.interfaces;
  const auto units = static_cast<std::uint64_t>(plan.trials);
  const std::vector<KeptState> none;
  for (int stage = 0; stage < plan.stageCount(); ++stage) {
    // No state means nothing to launch from. The measured stages then number fewer than the
    // interfaces, which the estimate reads as a bound on the rate.
    if (stage > 0 && run.kept.back().empty()) break;
    // Units of the stages already done: with 100 trials stage 2 reports from 200 on.
    const std::uint64_t before = units * static_cast<std::uint64_t>(stage);
    std::optional<StageRecord> record = wholeStage(
        plan, point, stage, stage == 0 ? none : run.kept.back(), threads,
        [&](std::uint64_t done) { progress(before + done); }, stop, store, error);
    if (!record) return std::nullopt;
    if (store && !descendFromStageZero(*record, run.measured.free, *store, error))
      return std::nullopt;
    // A stage that was read or run in shares has reported nothing itself, so its end is reported
    // here.
    progress(before + units);
    if (stage == 0) {
      run.measured.free = record->free;
    } else {
      run.measured.stages.push_back(record->trials);
      // Needs the states the trials started from, so it must come before they are cleared below.
      run.measured.trialsByAncestor.push_back(
          trialsByAncestorOf(run.kept.back(), record->trials.trials));
      run.measured.successesByAncestor.push_back(countByAncestor(record->kept));
      // Only the last interface's states are wanted once the next stage has run.
      run.kept.back().clear();
      // The emptied entry itself stays in run.kept, so that an index there still names the
      // interface.
      run.kept.back().shrink_to_fit();
    }
    run.measured.ancestors.push_back(ancestorCount(record->kept));
    // Copied before the move below empties the record. A stage without success adds nothing, so
    // firstKept can be one shorter than kept.
    if (!record->kept.empty()) run.firstKept.push_back(record->kept.front());
    run.kept.push_back(std::move(record->kept));
  }
  progress(progressUnits(plan));
  return run;
}

bool runFfsStageShare(const FfsPlan& plan, const FfsPoint& point, int stage, std::int64_t shard,
                      std::int64_t shards, int threads,
                      const std::function<void(std::uint64_t)>& progress,
                      const std::atomic<bool>& stop, const StageStore& store, std::string& error) {
  // A share already there is done: a job submitted again resumes.
  StageRecord done;
  // A refused share returns false with the store's error; a loaded one counts as success without
  // running anything.
  const StageStore::Found already = store.load(plan, point, stage, shard, shards, done, error);
  if (already != StageStore::Found::missing) return already == StageStore::Found::loaded;
  StageRecord before;
  if (stage > 0) {
    std::vector<std::int64_t> missing;
    std::int64_t beforeShards = 1;
    // The whole stage before is needed even for one share: a trial picks its start by its index
    // among all the kept states, so each share must see the same list.
    const StageStore::Found found =
        store.loadWhole(plan, point, stage - 1, before, missing, beforeShards, error);
    if (found == StageStore::Found::refused) return false;
    if (found == StageStore::Found::missing) {
      error = "--ffs-stage " + std::to_string(stage) + ": stage " + std::to_string(stage - 1) +
              " is not in the folder" +
              (missing.empty() ? std::string(": run it first")
                               : ": its share " + std::to_string(missing.front()) + " of " +
                                     std::to_string(beforeShards) + " is missing");
      return false;
    }
    if (before.kept.empty()) {
      error = "--ffs-stage " + std::to_string(stage) + ": stage " + std::to_string(stage - 1) +
              " kept no state to start from: the rate is an upper bound already";
      return false;
    }
  }
  StageRecord record = recordOf(plan, point, stage, shard, shards, store.version());
  // The share is saved only after it ran to its end, so a stopped one leaves no file and is still
  // missing next time.
  return ran(record, before.kept, threads, progress, stop) && store.save(record, error);
}
