/*
 * Runs the two kinds of simulation that forward flux sampling rests on: free runs that count
 * crossings of the first interface, and trials that try to get from one interface to the next.
 * Workers simulate through runInOrder, while the consume functions add up the counts and keep the
 * states, numbering each state's stage-0 ancestor. Each run or trial takes its key from its own
 * index, so its course does not depend on the worker. A raised stop makes the whole stage return
 * nothing instead of partial counts.
 */
#include "rare/ffs_sampler.h"

#include <memory>

#include "model/compact_lattice.h"
#include "model/state_measures.h"
#include "rare/ordered_work.h"
#include "rare/size_index.h"

std::int64_t orderParameterOf(const CompactLattice& torus) {
  return largestClusterSize(torus.occupancy());
}

// These three fields are set whatever the point holds. The pilot builds its tori through here too,
// so that it measures the same system as the real trials.
RunSettings ffsSettings(const FfsPoint& point) {
  RunSettings settings = point.settings;
  settings.fill = Fill::canonical;
  settings.generator = Generator::counter;
  settings.start = Start::random;
  return settings;
}

namespace {

// One free run: its crossings of the first interface from below the basin.
struct FreeRun {
  std::int64_t steps = 0;
  bool jammed = false;
  std::vector<std::vector<std::uint64_t>> crossings;
};

std::optional<FreeRun> freeRun(const FfsPlan& plan, const FfsPoint& point, std::uint64_t run,
                               const std::atomic<bool>& stop) {
  CompactLattice torus(ffsSettings(point), trialKey(plan, point, 0, run));
  for (int t = 0; t < point.window.warmup; ++t) {
    if (stop.load(std::memory_order_relaxed)) return std::nullopt;
    torus.sweep();
  }
  FreeRun result;
  // False until the run has been seen below the basin. With a basin of 10 and a first interface of
  // 20, lambdas of 8, 21, 15, 22, 9 and 20 give two crossings, at 21 and at the last 20; 22 is
  // still the first excursion.
  bool fromBasin = false;
  const std::int64_t first = plan.interfaces.front();
  for (int t = 1; t <= point.window.measure; ++t) {
    if (stop.load(std::memory_order_relaxed)) return std::nullopt;
    torus.sweep();
    result.steps = t;
    if (t % plan.every != 0) continue;
    const std::int64_t lambda = orderParameterOf(torus);
    if (lambda < plan.basin) {
      fromBasin = true;
    } else if (fromBasin && lambda >= first) {
      result.crossings.push_back(torus.planes());
      fromBasin = false;
    }
    // In the jam the run is out of the free state the flux is counted in.
    if (lambda >= plan.interfaces.back() && plan.stageCount() > 1) {
      // A crossing in this same step has been recorded already. With a single interface the last
      // is also the first, and ending here would cut each run at its first crossing, hence the
      // test on stageCount.
      result.jammed = true;
      break;
    }
  }
  return result;
}

enum class TrialEnd { success, failure, unfinished };

struct Trial {
  TrialEnd end = TrialEnd::failure;
  std::int64_t steps = 0;
  std::vector<std::uint64_t> planes;  // the state at success
};

// Starts at interface stage - 1 and aims at interface stage. The result stays unfinished unless an
// evaluated lambda decides it, so excursions between two evaluations go unseen.
std::optional<Trial> trial(const FfsPlan& plan, const FfsPoint& point, int stage,
                           std::uint64_t index, const std::vector<std::uint64_t>& from,
                           CompactLattice& torus, const std::atomic<bool>& stop) {
  torus.restartFrom(from, trialKey(plan, point, stage, index));
  const std::int64_t target = plan.interfaces[static_cast<std::size_t>(stage)];
  Trial result;
  result.end = TrialEnd::unfinished;
  for (int t = 1; t <= point.window.measure; ++t) {
    if (stop.load(std::memory_order_relaxed)) return std::nullopt;
    torus.sweep();
    result.steps = t;
    if (t % plan.every != 0) continue;
    const std::int64_t lambda = orderParameterOf(torus);
    if (lambda >= target) {
      result.end = TrialEnd::success;
      // Only a success copies the state out, since the worker's torus is overwritten by its next
      // trial.
      result.planes = torus.planes();
      break;
    }
    if (lambda < plan.basin) {
      result.end = TrialEnd::failure;
      break;
    }
  }
  return result;
}

// Workers ahead of the one stage 0 waits for: a few runs each.
std::uint64_t aheadOf(int threads) { return 4 * static_cast<std::uint64_t>(std::max(1, threads)); }

}  // namespace

std::optional<FreeOutcome> runFreeStage(const FfsPlan& plan, const FfsPoint& point, int threads,
                                        const StageProgress& progress,
                                        const std::atomic<bool>& stop) {
  FreeOutcome outcome;
  const double sites = static_cast<double>(point.settings.rows) * point.settings.cols;
  const auto work = [&](std::uint64_t run, std::size_t) { return freeRun(plan, point, run, stop); };
  const auto consume = [&](std::uint64_t, FreeRun& run) {
    FreeStage& stage = outcome.stage;
    ++stage.runs;
    stage.siteSteps += sites * static_cast<double>(run.steps);
    if (run.jammed) ++stage.jammedRuns;
    // All crossings of a run are kept, as its steps are counted whole: at 98 of 100 wanted, a run
    // with 5 makes 103. The running count is the ancestor's number and also its place in kept.
    for (std::vector<std::uint64_t>& planes : run.crossings) {
      outcome.kept.push_back({std::move(planes), static_cast<std::uint64_t>(stage.crossings)});
      ++stage.crossings;
    }
    // Capped, because the last run may overshoot the crossings wanted.
    progress(static_cast<std::uint64_t>(std::min(stage.crossings, plan.trials)));
    return stage.crossings < plan.trials;
  };
  // If the largest number of runs is used up first, the stage still returns, with fewer crossings
  // or none.
  if (!runInOrder<FreeRun>(static_cast<std::uint64_t>(plan.maximumFreeRuns()), threads,
                           aheadOf(threads), work, consume)) {
    return std::nullopt;
  }
  return outcome;
}

std::optional<TrialOutcome> runTrialStage(const FfsPlan& plan, const FfsPoint& point, int stage,
                                          const std::vector<KeptState>& from, std::int64_t begin,
                                          std::int64_t end, int threads,
                                          const StageProgress& progress,
                                          const std::atomic<bool>& stop) {
  TrialOutcome outcome;
  // Without states the cyclic choice below has nothing to pick from. The empty outcome is a
  // result, unlike nothing, which means stopped.
  if (from.empty() || end <= begin) return outcome;
  // One torus per worker, restarted from each trial's state.
  std::vector<std::unique_ptr<CompactLattice>> tori(static_cast<std::size_t>(std::max(1, threads)));
  const RunSettings settings = ffsSettings(point);
  const auto work = [&](std::uint64_t k, std::size_t worker) -> std::optional<Trial> {
    std::unique_ptr<CompactLattice>& torus = tori[worker];
    if (!torus) torus = std::make_unique<CompactLattice>(settings, std::uint64_t{0});
    // The index within the stage and not within the share, so that splitting changes no trial:
    // with begin 25, k = 3 is trial 28, which from 20 states starts at state 8.
    const std::uint64_t index = static_cast<std::uint64_t>(begin) + k;
    return trial(plan, point, stage, index, from[cycleIndex(index, from.size())].planes, *torus,
                 stop);
  };
  const auto consume = [&](std::uint64_t k, Trial& result) {
    TrialStage& counts = outcome.stage;
    ++counts.trials;
    counts.steps += result.steps;
    if (result.end == TrialEnd::success) {
      ++counts.successes;
      const std::uint64_t index = static_cast<std::uint64_t>(begin) + k;
      // Must pick the same start as the work above, or the success would be credited to a wrong
      // ancestor.
      outcome.kept.push_back(
          {std::move(result.planes), from[cycleIndex(index, from.size())].ancestor});
    } else if (result.end == TrialEnd::unfinished) {
      // Unfinished trials remain in trials as well, so they lower the probability just as failures
      // do.
      ++counts.unfinished;
    }
    progress(k + 1);
    return true;
  };
  // Trials may run further ahead than free runs: 8 threads give 512 here against 32 there.
  if (!runInOrder<Trial>(static_cast<std::uint64_t>(end - begin), threads, aheadOf(threads) * 16,
                         work, consume)) {
    return std::nullopt;
  }
  return outcome;
}
