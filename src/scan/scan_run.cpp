#include "scan/scan_run.h"

#include <algorithm>

#include "model/draw_classes.h"
#include "model/jam_rule.h"
#include "model/random_source.h"

int defaultSampleEvery(TorusSize size) {
  const std::int64_t sites = std::int64_t{size.rows} * size.cols;
  int doublings = 0;
  while ((std::int64_t{900} << doublings) < sites) ++doublings;
  const int cost = 10 * (12 + 3 * doublings);
  return std::max(150, (cost + 49) / 50 * 50);
}

int currentBinCount(int steps) { return std::min(steps, 500); }

std::int64_t firstStepOfBin(std::int64_t bin, int steps) {
  const std::int64_t bins = currentBinCount(steps);
  return (bin * steps + bins - 1) / bins;
}

namespace {

// The order parameter's samples of one run, as they come.
class RunSampler {
 public:
  RunSampler(const RunChoices& choices, const ScanPoint& point, std::int64_t particles)
      : every_(choices.sampleEvery.value_or(defaultSampleEvery(point.size))),
        jam_(particles),
        drift_(point.window.measure) {}

  void afterStep(const ScanLattice& torus, int step, bool inWindow, std::int64_t current,
                 RunResult& result) {
    if (inWindow) drift_.add(static_cast<double>(current));
    if (every_ <= 0 || (step + 1) % every_ != 0) return;
    const StructureMeasures m = structureOf(torus.occupancy());
    jam_.add(step + 1, m.phiMax, inWindow);
    if (!inWindow) return;
    const double square = m.phiMax * m.phiMax;
    ++result.samples;
    result.phiMax += m.phiMax;
    result.phi2 += square;
    result.phi4 += square * square;
    result.chargeMax += m.chargeMax;
    result.clusters += static_cast<double>(m.clusters);
    result.largestCluster += m.largestCluster;
  }

  void finish(RunResult& result) const {
    result.driftZ = drift_.z();
    result.tauJam = jam_.firstJam();
    result.switches = jam_.switches();
    result.jammedShare = jam_.jammedShare();
    result.jammed = jam_.jammedAtEnd();
  }

 private:
  int every_ = 0;
  JamTracker jam_;
  DriftEstimate drift_;
};

}  // namespace

RunSettings settingsOf(const ScanPoint& point, std::uint32_t seed, const RunChoices& choices) {
  RunSettings settings;
  settings.rows = point.size.rows;
  settings.cols = point.size.cols;
  settings.density = point.density;
  settings.bias = point.bias;
  settings.seed = seed;
  settings.fill = choices.fill;
  settings.generator = choices.generator;
  return settings;
}

bool runOnce(const ScanPoint& point, std::int64_t second, const RunChoices& choices, KeptSteps kept,
             const std::atomic<bool>& stop, RunResult& result) {
  const std::uint32_t seed = seedOfSecond(second);
  const std::uint64_t run = result.run;
  std::vector<StepCounts> stepCounts = std::move(result.stepCounts);
  std::vector<std::int64_t> currentBins = std::move(result.currentBins);
  result = RunResult();
  result.run = run;
  result.second = second;
  const int steps = point.window.steps();
  stepCounts.clear();
  if (kept.counts) stepCounts.reserve(static_cast<std::size_t>(steps));
  const int bins = currentBinCount(steps);
  currentBins.assign(kept.currents ? static_cast<std::size_t>(bins) : 0, 0);

  ScanLattice torus(settingsOf(point, seed, choices));
  result.particles = {torus.particleCount(speciesA), torus.particleCount(speciesB)};
  RunSampler sampler(choices, point, result.particles.a + result.particles.b);
  const int firstLate = point.window.warmup;
  for (int t = 0; t < steps; ++t) {
    if (stop.load(std::memory_order_relaxed)) return false;
    torus.sweep();
    const StepCounts& counts = torus.departures().counts();
    const std::int64_t current = counts.netCurrent();
    if (t == 0) result.firstCurrent = current;
    if (t >= firstLate) {
      result.lateCurrent += current;
      result.lateMoves += counts.moves();
    }
    sampler.afterStep(torus, t, t >= firstLate, current, result);
    if (kept.counts) stepCounts.push_back(counts);
    if (kept.currents) {
      currentBins[static_cast<std::size_t>(std::int64_t{t} * bins / steps)] += current;
    }
  }
  sampler.finish(result);
  result.drawsWrapped = torus.drawsWrapped();
  result.stepCounts = std::move(stepCounts);
  result.currentBins = std::move(currentBins);
  return true;
}

RunMeasures measuresOf(const RunResult& result, const ScanPoint& point) {
  const double late = point.window.measure;
  const auto particles = static_cast<double>(result.particles.a + result.particles.b);
  const double sites = static_cast<double>(point.size.rows) * point.size.cols;
  RunMeasures measures;
  measures.lateCurrent = static_cast<double>(result.lateCurrent) / late;
  measures.currentPerSite = measures.lateCurrent / sites;
  if (result.firstCurrent != 0)
    measures.mobility = measures.lateCurrent / static_cast<double>(result.firstCurrent);
  if (particles > 0) {
    measures.velocity = measures.lateCurrent / particles;
    // Counted in whole particle-steps, so that a torus where nothing hops is exactly 1.
    const std::int64_t stayed =
        (result.particles.a + result.particles.b) * point.window.measure - result.lateMoves;
    measures.blocked = static_cast<double>(stayed) / late / particles;
  }
  return measures;
}
