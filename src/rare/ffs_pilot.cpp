/*
 * Measures a few short runs to place the interfaces, when none are given, and to estimate how
 * likely and how long each stage is. pilotOf runs free runs for the basin and first interface if
 * either is wanted, then runs them again with those thresholds to collect states at the first
 * interface. From there each stage launches trials from the states the stage before reached, and
 * the states they reach start the next. The per-stage vectors are therefore one shorter than the
 * interfaces. Raising stop makes every helper return nothing, which pilotOf passes on without
 * setting error.
 */
#include "rare/ffs_pilot.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/compact_lattice.h"
#include "model/initial_fill.h"
#include "rare/ffs_sampler.h"
#include "rare/ordered_work.h"
#include "rare/size_index.h"

namespace {

// The pilot's streams: stages far past any plan's.
constexpr int pilotStage = 1 << 20;

// Short against the wait for a jam, so that few pilot runs jam: a run that
// jams reads its whole later half as a jam.
int pilotSteps(const FfsPoint& point) { return std::min(point.window.measure, 2000); }

// One free run's samples of lambda after the warm-up and, with a first
// interface, its states at the crossings from below the basin.
struct PilotFree {
  std::vector<std::int64_t> lambdas;
  // At most pilotTrials states per run: a stage launches no more trials than that.
  std::vector<std::vector<std::uint64_t>> crossings;
  std::int64_t steps = 0;
};

// With first at 0 it only samples lambda. Otherwise a run must be seen below the basin before a
// rise to first counts, and again before the next one does, so that hovering around first gives
// one crossing and not many.
std::optional<PilotFree> pilotFree(const FfsPlan& plan, const FfsPoint& point, std::uint64_t run,
                                   std::int64_t basin, std::int64_t first,
                                   const std::atomic<bool>& stop) {
  CompactLattice torus(ffsSettings(point), trialKey(plan, point, pilotStage, run));
  PilotFree result;
  bool fromBasin = false;
  // Starting at 1 - warmup puts the warm-up at t <= 0: a warm-up of 3 sweeps at t = -2, -1 and 0,
  // and t = 1 is the first step measured.
  for (int t = 1 - point.window.warmup; t <= pilotSteps(point); ++t) {
    if (stop.load(std::memory_order_relaxed)) return std::nullopt;
    torus.sweep();
    if (t <= 0) continue;
    result.steps = t;
    if (t % plan.every != 0) continue;
    const std::int64_t lambda = orderParameterOf(torus);
    result.lambdas.push_back(lambda);
    if (first == 0) continue;
    if (lambda < basin) {
      fromBasin = true;
    } else if (fromBasin && lambda >= first) {
      if (result.crossings.size() < static_cast<std::size_t>(pilotTrials))
        result.crossings.push_back(torus.planes());
      fromBasin = false;
    }
  }
  return result;
}

// A pilot trial: the largest lambda it reaches before it falls below the
// basin, and its state where it first reached `keep` (0: none kept).
struct PilotTrial {
  std::int64_t highest = 0;
  std::int64_t steps = 0;
  std::vector<std::uint64_t> kept;
};

// With keep at 0 the trial probes: it ends at the basin, the ceiling or the window's end, and its
// highest lambda is what counts. With keep set it ends once an evaluated lambda is at least keep,
// the state saved before the loop is left.
std::optional<PilotTrial> pilotTrial(const FfsPlan& plan, const FfsPoint& point, int stage,
                                     std::uint64_t index, const std::vector<std::uint64_t>& from,
                                     std::int64_t basin, std::int64_t keep, std::int64_t ceiling,
                                     CompactLattice& torus, const std::atomic<bool>& stop) {
  torus.restartFrom(from, trialKey(plan, point, pilotStage + stage, index));
  PilotTrial result;
  for (int t = 1; t <= point.window.measure; ++t) {
    if (stop.load(std::memory_order_relaxed)) return std::nullopt;
    torus.sweep();
    result.steps = t;
    if (t % plan.every != 0) continue;
    const std::int64_t lambda = orderParameterOf(torus);
    if (keep > 0 && lambda >= keep && result.kept.empty()) result.kept = torus.planes();
    result.highest = std::max(result.highest, lambda);
    if (lambda < basin || result.highest >= ceiling || (keep > 0 && !result.kept.empty())) break;
  }
  return result;
}

// Gathers the results of all the runs. The consumer ignores the index, so their order rests on
// runInOrder handing them over in order.
template <class Result, class Work>
std::optional<std::vector<Result>> allOf(std::uint64_t count, int threads, const Work& work) {
  std::vector<Result> results;
  const bool done = runInOrder<Result>(count, threads, 4 * static_cast<std::uint64_t>(threads),
                                       work, [&](std::uint64_t, Result& result) {
                                         results.push_back(std::move(result));
                                         return true;
                                       });
  if (!done) return std::nullopt;
  return results;
}

// The value at rank ceil(share * n), counted from 1 in sorted order; values must not be empty. Of
// 64 values a share of 0.7 gives rank 45 (44.8 rounded up), which 20 of the 64, about 30%, reach
// or exceed.
std::int64_t quantileOf(std::vector<std::int64_t> values, double share) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  return values[std::min(values.size() - 1, at == 0 ? 0 : at - 1)];
}

}  // namespace

std::optional<FfsPilot> pilotOf(const FfsPlan& given, const FfsPoint& point, bool basinGiven,
                                std::int64_t autoEnd, int threads, const std::atomic<bool>& stop,
                                std::string& error) {
  FfsPlan plan = given;
  FfsPilot pilot;
  const CanonicalCounts counts =
      canonicalCounts(point.settings.rows, point.settings.cols, point.settings.density);
  const std::int64_t particles = counts.a + counts.b;
  const double sites = static_cast<double>(point.settings.rows) * point.settings.cols;
  pilot.basin = plan.basin;
  const std::int64_t end = autoEnd > 0 ? std::min(autoEnd, particles) : particles;
  std::int64_t first = plan.interfaces.empty() ? 0 : plan.interfaces.front();
  if (first == 0 || !basinGiven) {
    const auto samples = allOf<PilotFree>(
        pilotFreeRuns, threads,
        [&](std::uint64_t run, std::size_t) { return pilotFree(plan, point, run, 0, 0, stop); });
    if (!samples) return std::nullopt;
    // Each run's median and 99th percentile, then the median of each over
    // the runs: a run that jammed within the pilot moves neither.
    std::vector<std::int64_t> medians;
    std::vector<std::int64_t> highs;
    for (const PilotFree& run : *samples) {
      if (run.lambdas.empty()) continue;
      medians.push_back(quantileOf(run.lambdas, 0.5));
      highs.push_back(quantileOf(run.lambdas, 0.99));
    }
    // A run has no sample when its steps end before the first multiple of plan.every.
    if (medians.empty()) {
      error = "the pilot's free runs are shorter than --ffs-every";
      return std::nullopt;
    }
    // A lambda equal to the median must lie below the basin, and the basin is exclusive, hence the
    // one added: a median of 12 gives 13.
    if (!basinGiven) pilot.basin = std::max<std::int64_t>(1, quantileOf(medians, 0.5) + 1);
    if (first == 0) first = std::max(pilot.basin + 1, quantileOf(highs, 0.5));
  }
  // The same stage and run numbers give the same keys as in the first pass, so these are the same
  // runs, now watched for crossings.
  const auto free = allOf<PilotFree>(pilotFreeRuns, threads, [&](std::uint64_t run, std::size_t) {
    return pilotFree(plan, point, run, pilot.basin, first, stop);
  });
  if (!free) return std::nullopt;
  std::vector<std::vector<std::uint64_t>> states;
  for (const PilotFree& run : *free) {
    pilot.siteSteps += sites * static_cast<double>(run.steps);
    pilot.crossings += static_cast<std::int64_t>(run.crossings.size());
    for (const auto& state : run.crossings) states.push_back(state);
  }
  if (states.empty()) {
    error = "the pilot's free runs never crossed " + std::to_string(first) + " from below " +
            std::to_string(pilot.basin);
    return std::nullopt;
  }
  pilot.interfaces.push_back(first);
  // One torus per worker, built at its first trial and used again through all stages.
  std::vector<std::unique_ptr<CompactLattice>> tori(static_cast<std::size_t>(std::max(1, threads)));
  // At most this many interfaces: far more than a probability of 0.3 each needs.
  constexpr std::size_t maximumInterfaces = 40;
  for (int stage = 1; !states.empty() && pilot.interfaces.size() < maximumInterfaces; ++stage) {
    const std::int64_t at = pilot.interfaces.back();
    const bool placing = given.interfaces.empty();
    if (!placing && static_cast<std::size_t>(stage) >= given.interfaces.size()) break;
    if (placing && at >= end) break;
    // Looking no further than twice the interface bounds the cost of a probe: from 30 it stops at
    // 60, or at 50 if end is 50.
    const std::int64_t ceiling = std::min(end, 2 * at);
    const auto run = [&](std::int64_t keep) {
      return allOf<PilotTrial>(pilotTrials, threads, [&](std::uint64_t k, std::size_t worker) {
        std::unique_ptr<CompactLattice>& torus = tori[worker];
        // The key 0 drives no sweep, since pilotTrial restarts the torus with its own state and
        // key first.
        if (!torus) torus = std::make_unique<CompactLattice>(ffsSettings(point), std::uint64_t{0});
        return pilotTrial(plan, point, stage, k, states[cycleIndex(k, states.size())], pilot.basin,
                          keep, placing ? ceiling : keep, *torus, stop);
      });
    };
    std::int64_t next = placing ? 0 : given.interfaces[static_cast<std::size_t>(stage)];
    if (placing) {
      const auto probe = run(0);
      if (!probe) return std::nullopt;
      std::vector<std::int64_t> highest;
      for (const PilotTrial& trial : *probe) highest.push_back(trial.highest);
      const double grown =
          static_cast<double>(std::count_if(highest.begin(), highest.end(),
                                            [&](std::int64_t h) { return h >= ceiling; })) /
          static_cast<double>(highest.size());
      // At 58 of 64 trials or more the ceiling itself is next. Otherwise the quantile is held
      // between at + 1 and the ceiling, so that the interfaces strictly increase even if most
      // trials fell straight back.
      next = grown >= 0.9 ? ceiling : std::min(ceiling, std::max(at + 1, quantileOf(highest, 0.7)));
    }
    // The probe kept no states, so the trials run again from the same starts with the same keys,
    // now stopping at next.
    const auto kept = run(next);
    if (!kept) return std::nullopt;
    std::vector<std::vector<std::uint64_t>> reached;
    double steps = 0;
    for (const PilotTrial& trial : *kept) {
      steps += static_cast<double>(trial.steps);
      if (!trial.kept.empty()) reached.push_back(trial.kept);
    }
    pilot.interfaces.push_back(next);
    pilot.reached.push_back(static_cast<double>(reached.size()) / pilotTrials);
    pilot.meanSteps.push_back(steps / pilotTrials);
    states = std::move(reached);
    // A ceiling that fewer than 90% reached is an ordinary interface, and placing goes on from it.
    // Without any state reached the loop ends too, the last interface then standing with a share
    // of 0.
    if (placing && (next == end || (next == ceiling && pilot.reached.back() >= 0.9))) break;
  }
  return pilot;
}
