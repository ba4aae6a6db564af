/*
 * Estimates the rate of a rare crossing at each point of a scan by stages of trials between
 * interfaces, and turns the results into tables, notes and a picture. The options and a point
 * become a plan and settings; where no interfaces are given, a pilot places them first. runScanFfs
 * carries a point through to its estimate, while runScanFfsStage runs one shard's share of a
 * single stage against the store in the folder. ffsEstimate runs the pilot alone and prices the
 * full plan from it. The remaining functions work on results already computed.
 */
#include "scan/scan_ffs.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "io/version.h"
#include "model/compact_lattice.h"
#include "rare/ffs_pilot.h"
#include "rare/stage_store.h"
#include "scan/tables.h"

namespace {

std::string whereOf(const ScanPoint& point) {
  return "density " + shortestDecimal(point.density) + ", bias " + shortestDecimal(point.bias) +
         ", " + nameOf(point.size);
}

}  // namespace

FfsPlan ffsPlanOf(const FfsOptions& options, const ScanPoint& point, std::int64_t firstSecond) {
  FfsPlan plan;
  plan.interfaces = options.interfaces;
  // Without interfaces (auto) the pilot places the basin too, unless given.
  plan.basin = options.basin.value_or(
      options.interfaces.empty() ? 0 : defaultBasin(options.interfaces.front()));
  plan.trials = options.trials;
  // The default depends on the number of sites, widened before the product so that a large torus
  // does not overflow an int.
  plan.every = options.every.value_or(
      defaultFfsEvery(std::int64_t{point.size.rows} * std::int64_t{point.size.cols}));
  // The seed follows from the first second alone, so the points of a scan share it.
  plan.seed = seedOfSecond(firstSecond);
  return plan;
}

// The fill and the generator are fixed here and do not follow a choice made for ordinary runs.
// nucleusOf builds its torus from these same settings, so a change here reaches the picture too.
FfsPoint ffsPointOf(const ScanPoint& point) {
  FfsPoint ffs;
  ffs.settings.rows = point.size.rows;
  ffs.settings.cols = point.size.cols;
  ffs.settings.density = point.density;
  ffs.settings.bias = point.bias;
  ffs.settings.fill = Fill::canonical;
  ffs.settings.generator = Generator::counter;
  ffs.window = point.window;
  return ffs;
}

std::uint64_t ffsProgressUnits(const ScanOptions& options, const ScanPlan& plan) {
  FfsPlan one;
  one.interfaces = options.ffs->interfaces;
  // Placed interfaces are not known yet: the bar counts ten stages a point.
  if (one.interfaces.empty()) one.interfaces.resize(10);
  // Only the interfaces and the trials are filled in before progressUnits is asked; the rest of
  // this plan keeps its defaults.
  one.trials = options.ffs->trials;
  return plan.pointCount() * progressUnits(one);
}

namespace {

// The point's plan: the interfaces given, or those a pilot places.
std::optional<FfsPlan> plannedFor(const ScanOptions& options, const ScanPoint& point,
                                  const std::atomic<bool>& stop, std::string& error) {
  FfsPlan plan = ffsPlanOf(*options.ffs, point, options.firstSecond);
  // Given interfaces need no pilot, so the plan is complete at once.
  if (!plan.interfaces.empty()) return plan;
  std::string reason;
  const std::optional<FfsPilot> pilot =
      pilotOf(plan, ffsPointOf(point), options.ffs->basin.has_value(), options.ffs->autoEnd,
              options.threads, stop, reason);
  if (!pilot) {
    // A pilot may end without a reason; error is then left as it was, and the caller sees a
    // failure without a new message.
    if (!reason.empty()) error = "--ffs auto at " + whereOf(point) + ": " + reason;
    return std::nullopt;
  }
  // The pilot was told whether the options fix the basin, and its answer is taken in either case,
  // so that interfaces and basin come from the same pilot.
  plan.interfaces = pilot->interfaces;
  plan.basin = pilot->basin;
  return plan;
}

// Nothing without a folder, and the point then runs without a store. The store is made for one
// point, so each point needs its own.
std::optional<StageStore> storeOf(const ScanOptions& options, std::uint64_t point) {
  if (!options.ffs->folder) return std::nullopt;
  return StageStore(*options.ffs->folder, point, nelvarVersion());
}

}  // namespace

std::optional<std::vector<ScanFfsPoint>> runScanFfs(
    const ScanOptions& options, const ScanPlan& plan,
    const std::function<void(std::uint64_t done)>& progress, const std::atomic<bool>& stop,
    std::string& error) {
  std::vector<ScanFfsPoint> points;
  // The total is the point count times one point's units, so this division is exact. It needs a
  // plan with at least one point.
  const std::uint64_t perPoint = ffsProgressUnits(options, plan) / plan.pointCount();
  for (std::uint64_t p = 0; p < plan.pointCount(); ++p) {
    ScanFfsPoint done;
    done.point = plan.point(p);
    std::optional<FfsPlan> planned = plannedFor(options, done.point, stop, error);
    // A failure at one point ends the whole call, and the estimates of the points before it are
    // not returned.
    if (!planned) return std::nullopt;
    done.plan = std::move(*planned);
    const std::optional<StageStore> store = storeOf(options, p);
    // The point's share of the bar, placed interfaces or not.
    const std::uint64_t units = progressUnits(done.plan);
    // A point's own units are stretched over its equal share of the bar: with perPoint = 1000 and
    // units = 500, 250 units done at point 2 report 2000 + 500. The product comes before the
    // integer division, which would otherwise cut ran / units to 0 until the end.
    std::optional<FfsPointRun> run = runFfsPoint(
        done.plan, ffsPointOf(done.point), options.threads,
        [&](std::uint64_t ran) { progress(p * perPoint + ran * perPoint / units); }, stop,
        store ? &*store : nullptr, error);
    if (!run) return std::nullopt;
    done.run = std::move(*run);
    done.estimate = estimateOf(done.run.measured);
    points.push_back(std::move(done));
  }
  return points;
}

std::uint64_t ffsStageUnits(const ScanOptions& options, const ScanPlan& plan) {
  // The share is a half-open range of trials, so its length is end - begin; it is the same at each
  // point.
  const auto [begin, end] = shareOfTrials(options.ffs->trials, options.shard, options.shardCount);
  return plan.pointCount() * static_cast<std::uint64_t>(end - begin);
}

bool runScanFfsStage(const ScanOptions& options, const ScanPlan& plan,
                     const std::function<void(std::uint64_t done)>& progress,
                     const std::atomic<bool>& stop, std::string& error) {
  const auto [begin, end] = shareOfTrials(options.ffs->trials, options.shard, options.shardCount);
  const auto units = static_cast<std::uint64_t>(end - begin);
  for (std::uint64_t p = 0; p < plan.pointCount(); ++p) {
    const ScanPoint point = plan.point(p);
    const std::uint64_t before = p * units;
    // With interfaces left to the pilot, it runs again in each call of this function, before the
    // share of the stage.
    const std::optional<FfsPlan> planned = plannedFor(options, point, stop, error);
    if (!planned) return false;
    // Stages count from 0, so with 4 of them the last is 3. The check is made at each point
    // because a pilot may place a different number of interfaces from one point to the next.
    if (*options.ffs->stage >= planned->stageCount()) {
      error = "--ffs-stage: " + std::to_string(*options.ffs->stage) + " is past the last stage, " +
              std::to_string(planned->stageCount() - 1) + ", at " + whereOf(point);
      return false;
    }
    // The count is capped at units so that one point's progress never runs into the next one's
    // part of the bar. The store is dereferenced without a test: running a single stage requires a
    // folder in the options.
    if (!runFfsStageShare(
            *planned, ffsPointOf(point), *options.ffs->stage, options.shard, options.shardCount,
            options.threads, [&](std::uint64_t done) { progress(before + std::min(done, units)); },
            stop, *storeOf(options, p), error)) {
      return false;
    }
  }
  return true;
}

namespace {

std::string bounded(const std::optional<Bounded>& value) {
  // Two commas make three empty cells, so the columns after a missing value keep their places.
  if (!value) return ",,";
  return measure(value->value) + ',' + measure(value->low) + ',' + measure(value->high);
}

// Six cells, in the order of the first six names in the headers of both tables below; the two have
// to change together.
std::string pointCells(const ScanPoint& point) {
  return shortestDecimal(point.density) + ',' + shortestDecimal(point.bias) + ',' +
         std::to_string(point.size.rows) + ',' + std::to_string(point.size.cols) + ',' +
         std::to_string(point.window.warmup) + ',' + std::to_string(point.window.measure);
}

}  // namespace

std::string ffsTable(const std::vector<ScanFfsPoint>& points) {
  std::string table =
      "density,bias,rows,cols,warmup,measure,basin,every,interface,lambda,trials,successes,"
      "unfinished,p,p_low,p_high,product,flux,flux_low,flux_high,flux_bound,committor,"
      "committor_low,committor_high,ancestors\n";
  for (const ScanFfsPoint& p : points) {
    const std::string prefix = pointCells(p.point) + ',' + std::to_string(p.plan.basin) + ',' +
                               std::to_string(p.plan.every) + ',';
    // One row for each interface, with the point's cells repeated in front so that a row can be
    // read alone. The cells follow the header's order, and each call of bounded fills three of
    // them.
    for (std::size_t i = 0; i < p.estimate.interfaces.size(); ++i) {
      const InterfaceEstimate& line = p.estimate.interfaces[i];
      table += prefix + std::to_string(i) + ',' + std::to_string(line.lambda) + ',' +
               std::to_string(line.trials) + ',' + std::to_string(line.successes) + ',' +
               std::to_string(line.unfinished) + ',' + bounded(line.probability) + ',' +
               measure(line.product) + ',' + bounded(line.flux) + ',' +
               (line.fluxBound ? measure(*line.fluxBound) : std::string()) + ',' +
               bounded(line.committor) + ',' + std::to_string(line.ancestors) + '\n';
    }
  }
  return table;
}

std::string ffsRateTable(const std::vector<ScanFfsPoint>& points) {
  std::string table =
      std::string("density,bias,rows,cols,warmup,measure,") + ffsSummaryHeader() + '\n';
  for (const ScanFfsPoint& p : points)
    table += pointCells(p.point) + ',' + ffsSummaryCells(p.estimate) + '\n';
  return table;
}

// Nine names, which ffsSummaryCells has to fill in this order: three for the rate, one for the
// ancestors, three for the critical size and two for the bootstrap.
const char* ffsSummaryHeader() {
  return "ffs_rate,ffs_rate_low,ffs_rate_high,ffs_ancestors,ffs_critical,ffs_critical_low,"
         "ffs_critical_high,ffs_rate_bootstrap_low,ffs_rate_bootstrap_high";
}

std::string ffsSummaryCells(const FfsEstimate& estimate) {
  // A bound alone: no rate, from 0 up to the bound.
  const std::string rate =
      estimate.rate ? bounded(estimate.rate) : ",0," + measure(estimate.rateBound.value_or(0));
  // The bootstrap has only its two ends, so a single comma stands for both cells when it is
  // missing.
  const std::string bootstrap = estimate.bootstrap ? measure(estimate.bootstrap->low) + ',' +
                                                         measure(estimate.bootstrap->high)
                                                   : std::string(",");
  return rate + ',' + std::to_string(estimate.ancestors) + ',' + bounded(estimate.critical) + ',' +
         bootstrap;
}

std::vector<std::string> ffsNotes(const std::vector<ScanFfsPoint>& points) {
  // Fewer stage-0 ancestors than this behind a rate, and its interval
  // counts correlated trials as independent.
  constexpr std::int64_t fewAncestors = 10;
  std::vector<std::string> notes;
  for (const ScanFfsPoint& p : points) {
    const FfsEstimate& e = p.estimate;
    const std::string where = "--ffs at " + whereOf(p.point) + ": ";
    // A stop at 0 means the first interface was never crossed. A stop at 2 names interfaces 1 and
    // 2, the last one reached and the one that was not. Both cases expect rateBound to be set. A
    // negative value means no stop, and only then is the number of ancestors looked at.
    if (e.stoppedAt == 0) {
      notes.push_back(where + "no free run crossed the first interface " +
                      std::to_string(p.plan.interfaces.front()) +
                      "; the rate is an upper bound, below " + measure(*e.rateBound));
    } else if (e.stoppedAt > 0) {
      const auto i = static_cast<std::size_t>(e.stoppedAt);
      notes.push_back(where + "no trial from " + std::to_string(p.plan.interfaces[i - 1]) +
                      " reached " + std::to_string(p.plan.interfaces[i]) +
                      "; the rate is an upper bound, below " + measure(*e.rateBound));
    } else if (e.ancestors < fewAncestors) {
      notes.push_back(where + "only " + std::to_string(e.ancestors) +
                      " stage-0 ancestors behind the rate; its interval is too narrow");
    }
    // Trials cut off by the window count as failures, and pull the rate down.
    std::int64_t unfinished = 0;
    // Summed over all stages and apart from the cases above, so a point can give two notes.
    for (const TrialStage& stage : p.run.measured.stages) unfinished += stage.unfinished;
    if (unfinished > 0) {
      notes.push_back(
          where + std::to_string(unfinished) + (unfinished == 1 ? " trial was" : " trials were") +
          " still undecided after the window's " + std::to_string(p.point.window.measure) +
          " measuring steps and count as failures: a longer --measure decides them");
    }
  }
  return notes;
}

std::optional<std::string> ffsEstimate(const ScanOptions& options, const ScanPlan& plan,
                                       const std::atomic<bool>& stop, std::string& error) {
  std::string text;
  for (std::uint64_t p = 0; p < plan.pointCount(); ++p) {
    const ScanPoint point = plan.point(p);
    FfsPlan given = ffsPlanOf(*options.ffs, point, options.firstSecond);
    // The clock covers the pilot alone, whose steps are counted below to match.
    const auto started = std::chrono::steady_clock::now();
    std::string reason;
    // The pilot runs even when interfaces are given, because its costs are what is wanted. The
    // basin then counts as given too, since ffsPlanOf derived it from the first interface.
    const std::optional<FfsPilot> pilot = pilotOf(
        given, ffsPointOf(point), options.ffs->basin.has_value() || !given.interfaces.empty(),
        options.ffs->autoEnd, options.threads, stop, reason);
    if (!pilot) {
      if (!reason.empty()) error = "--ffs-estimate at " + whereOf(point) + ": " + reason;
      return std::nullopt;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The pilot's steps, to price a step of this torus on these threads.
    double pilotSteps = pilot->siteSteps / (static_cast<double>(point.size.rows) * point.size.cols);
    const double trials = static_cast<double>(options.ffs->trials);
    // The first stage needs as many crossings as there are trials, at the pilot's steps per
    // crossing: 20000 steps for 50 crossings are 400 each, so 1000 trials take 400000. The lower
    // limit of 1 keeps the division valid without crossings. This has to come before the loop,
    // which adds the later stages to pilotSteps.
    double planSteps =
        trials * pilotSteps / static_cast<double>(std::max<std::int64_t>(1, pilot->crossings));
    // Starts as the flux, crossings per site and step, and is multiplied in the loop by the share
    // that reached each next interface.
    double rate = static_cast<double>(pilot->crossings) / pilot->siteSteps;
    std::string stages;
    for (std::size_t i = 0; i < pilot->reached.size(); ++i) {
      // The pilot's own trials were timed as well, so their steps are added before the time per
      // step is taken; the plan's steps grow by the same mean lengths at its own number of trials.
      pilotSteps += pilotTrials * pilot->meanSteps[i];
      planSteps += trials * pilot->meanSteps[i];
      rate *= pilot->reached[i];
      stages += (i == 0 ? "" : ",") + measure(pilot->reached[i]);
    }
    std::string interfaces;
    for (const std::int64_t lambda : pilot->interfaces)
      interfaces += (interfaces.empty() ? "" : ",") + std::to_string(lambda);
    // The time is scaled in proportion to the steps, or 0 when the pilot made none.
    const double planSeconds = pilotSteps > 0 ? seconds * planSteps / pilotSteps : 0;
    text += whereOf(point) + ": basin " + std::to_string(pilot->basin) + ", interfaces " +
            interfaces + "; the pilot's flux " +
            measure(static_cast<double>(pilot->crossings) / pilot->siteSteps) +
            " per site and step, P " + (stages.empty() ? "none" : stages) + ", rate about " +
            measure(rate) + "; " + std::to_string(options.ffs->trials) +
            " trials per stage: about " + measure(planSteps) + " steps, " + measure(planSeconds) +
            " s on " + std::to_string(options.threads) + " threads\n";
  }
  return text;
}

namespace {

// The sites of the largest cluster (four neighbours, round the torus), by
// a flood from each occupied site not yet seen.
std::vector<std::pair<int, int>> largestClusterSites(const OccupancyBits& state) {
  std::vector<char> seen(static_cast<std::size_t>(state.rows) *
                         static_cast<std::size_t>(state.cols));
  std::vector<std::pair<int, int>> largest;
  std::vector<std::pair<int, int>> cluster;
  const auto at = [&](int i, int j) {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(state.cols) +
           static_cast<std::size_t>(j);
  };
  for (int i = 0; i < state.rows; ++i) {
    for (int j = 0; j < state.cols; ++j) {
      if (seen[at(i, j)] || !state.isOccupied(i, j)) continue;
      // Overwrites whatever the last flood or swap left in the vector.
      cluster.assign(1, {i, j});
      seen[at(i, j)] = 1;
      // The cluster is its own queue: it grows while it is walked, so the loop goes by index and
      // asks for the size each time.
      for (std::size_t k = 0; k < cluster.size(); ++k) {
        // A copy, not a reference, because emplace_back may move the vector's storage.
        const auto [a, b] = cluster[k];
        for (const auto& [di, dj] : {std::pair<int, int>{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          // The side is added before the remainder because -1 % rows would be negative; row -1
          // becomes rows - 1.
          const int x = (a + di + state.rows) % state.rows;
          const int y = (b + dj + state.cols) % state.cols;
          if (seen[at(x, y)] || !state.isOccupied(x, y)) continue;
          // Marked when queued rather than when visited, or a site with two neighbours in the
          // cluster could enter it twice.
          seen[at(x, y)] = 1;
          cluster.emplace_back(x, y);
        }
      }
      // Only a strictly larger cluster replaces the largest, so among equals the first in row
      // order stays. Without occupied sites the result is empty.
      if (cluster.size() > largest.size()) largest.swap(cluster);
    }
  }
  return largest;
}

// The circular mean of the sites' coordinates along a side of n.
int circularCentre(const std::vector<std::pair<int, int>>& sites, int n, bool row) {
  double c = 0;
  double s = 0;
  for (const auto& [i, j] : sites) {
    // Each coordinate becomes an angle so that a cluster across the seam stays together: on a side
    // of 10, the coordinates 8, 9 and 0 have the circular mean 9, where the plain mean would be
    // 5.67.
    const double angle = 2 * 3.141592653589793 * (row ? i : j) / n;
    c += std::cos(angle);
    s += std::sin(angle);
  }
  const double angle = std::atan2(s, c);
  // std::atan2 gives negative angles for half of the circle, so a full turn is added to those.
  // Rounding can reach n itself, as 9.6 on a side of 10 does, and the remainder brings that back
  // to 0.
  return static_cast<int>(std::lround((angle < 0 ? angle + 2 * 3.141592653589793 : angle) * n /
                                      (2 * 3.141592653589793))) %
         n;
}

}  // namespace

std::optional<NucleusPicture> nucleusOf(const ScanFfsPoint& point, int side) {
  const std::vector<KeptState>& states = point.run.firstKept;
  if (states.empty()) return std::nullopt;
  // The last kept state is the choice when there is no critical size or no kept interface reaches
  // it. Otherwise the first at or above it is taken: with interfaces 100, 200, 300 and a critical
  // size of 150, index 1. States and interfaces are matched by index.
  std::size_t index = states.size() - 1;
  if (point.estimate.critical) {
    for (std::size_t i = 0; i < states.size(); ++i) {
      if (static_cast<double>(point.plan.interfaces[i]) >= point.estimate.critical->value) {
        index = i;
        break;
      }
    }
  }
  RunSettings settings = ffsPointOf(point.point).settings;
  CompactLattice torus(settings, std::uint64_t{0});
  // The kept planes are put into a torus of the same settings only to read its occupancy; no step
  // is made here.
  torus.restartFrom(states[index].planes, 0);
  const OccupancyBits state = torus.occupancy();
  const std::vector<std::pair<int, int>> cluster = largestClusterSites(state);
  // The picture is no larger than the torus, so no site appears in it twice.
  const int rows = std::min(side, state.rows);
  const int cols = std::min(side, state.cols);
  const int top = circularCentre(cluster, state.rows, true) - rows / 2;
  const int left = circularCentre(cluster, state.cols, false) - cols / 2;
  NucleusPicture picture;
  picture.lambda = point.plan.interfaces[index];
  for (int i = 0; i < rows; ++i) {
    std::string row;
    for (int j = 0; j < cols; ++j) {
      // The top may be negative or the window may pass the far edge. A remainder keeps its sign,
      // so the side is added and taken again: on 64 rows, -18 becomes 46.
      const int x = ((top + i) % state.rows + state.rows) % state.rows;
      const int y = ((left + j) % state.cols + state.cols) % state.cols;
      row += !state.isOccupied(x, y) ? ' ' : state.isB(x, y) ? 'B' : 'A';
    }
    picture.rows.push_back(std::move(row));
  }
  return picture;
}
