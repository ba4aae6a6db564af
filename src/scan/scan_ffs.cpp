#include "scan/scan_ffs.h"

#include <algorithm>

#include "io/version.h"
#include "rare/stage_store.h"
#include "scan/tables.h"

FfsPlan ffsPlanOf(const FfsOptions& options, const ScanPoint& point, std::int64_t firstSecond) {
  FfsPlan plan;
  plan.interfaces = options.interfaces;
  plan.basin = options.basin.value_or(defaultBasin(options.interfaces.front()));
  plan.trials = options.trials;
  plan.every = options.every.value_or(
      defaultFfsEvery(std::int64_t{point.size.rows} * std::int64_t{point.size.cols}));
  plan.seed = seedOfSecond(firstSecond);
  return plan;
}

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
  one.trials = options.ffs->trials;
  return plan.pointCount() * progressUnits(one);
}

namespace {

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
  std::uint64_t before = 0;
  for (std::uint64_t p = 0; p < plan.pointCount(); ++p) {
    ScanFfsPoint done;
    done.point = plan.point(p);
    done.plan = ffsPlanOf(*options.ffs, done.point, options.firstSecond);
    const std::optional<StageStore> store = storeOf(options, p);
    std::optional<FfsPointRun> run = runFfsPoint(
        done.plan, ffsPointOf(done.point), options.threads,
        [&](std::uint64_t units) { progress(before + units); }, stop, store ? &*store : nullptr,
        error);
    if (!run) return std::nullopt;
    before += progressUnits(done.plan);
    done.run = std::move(*run);
    done.estimate = estimateOf(done.run.measured);
    points.push_back(std::move(done));
  }
  return points;
}

std::uint64_t ffsStageUnits(const ScanOptions& options, const ScanPlan& plan) {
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
    if (!runFfsStageShare(
            ffsPlanOf(*options.ffs, point, options.firstSecond), ffsPointOf(point),
            *options.ffs->stage, options.shard, options.shardCount, options.threads,
            [&](std::uint64_t done) { progress(before + std::min(done, units)); }, stop,
            *storeOf(options, p), error)) {
      return false;
    }
  }
  return true;
}

namespace {

std::string bounded(const std::optional<Bounded>& value) {
  if (!value) return ",,";
  return measure(value->value) + ',' + measure(value->low) + ',' + measure(value->high);
}

std::string pointCells(const ScanPoint& point) {
  return shortestDecimal(point.density) + ',' + shortestDecimal(point.bias) + ',' +
         std::to_string(point.size.rows) + ',' + std::to_string(point.size.cols) + ',' +
         std::to_string(point.window.warmup) + ',' + std::to_string(point.window.measure);
}

std::string whereOf(const ScanPoint& point) {
  return "density " + shortestDecimal(point.density) + ", bias " + shortestDecimal(point.bias) +
         ", " + nameOf(point.size);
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

const char* ffsSummaryHeader() {
  return "ffs_rate,ffs_rate_low,ffs_rate_high,ffs_ancestors,ffs_critical,ffs_critical_low,"
         "ffs_critical_high";
}

std::string ffsSummaryCells(const FfsEstimate& estimate) {
  // A bound alone: no rate, from 0 up to the bound.
  const std::string rate =
      estimate.rate ? bounded(estimate.rate) : ",0," + measure(estimate.rateBound.value_or(0));
  return rate + ',' + std::to_string(estimate.ancestors) + ',' + bounded(estimate.critical);
}

std::vector<std::string> ffsNotes(const std::vector<ScanFfsPoint>& points) {
  // Fewer stage-0 ancestors than this behind a rate, and its interval
  // counts correlated trials as independent.
  constexpr std::int64_t fewAncestors = 10;
  std::vector<std::string> notes;
  for (const ScanFfsPoint& p : points) {
    const FfsEstimate& e = p.estimate;
    const std::string where = "--ffs at " + whereOf(p.point) + ": ";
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
  }
  return notes;
}
