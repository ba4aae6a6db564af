#include "scan/scan_run.h"

#include <algorithm>

#include "model/draw_classes.h"
#include "model/random_source.h"

int lateStepCount(int steps) { return steps / 10 + (steps % 10 != 0 ? 1 : 0); }

int currentBinCount(int steps) { return std::min(steps, 500); }

std::int64_t firstStepOfBin(std::int64_t bin, int steps) {
  const std::int64_t bins = currentBinCount(steps);
  return (bin * steps + bins - 1) / bins;
}

bool runOnce(const ScanPoint& point, std::int64_t second, int steps, KeptSteps kept,
             const std::atomic<bool>& stop, RunResult& result) {
  // The clock second reduced to 32 bits, as nelvar seeds itself.
  const auto seed = static_cast<std::uint32_t>(second);
  result.second = second;
  result.firstCurrent = 0;
  result.lateCurrent = 0;
  result.lateMoves = 0;
  result.stepCounts.clear();
  if (kept.counts) result.stepCounts.reserve(static_cast<std::size_t>(steps));
  const int bins = currentBinCount(steps);
  result.currentBins.assign(kept.currents ? static_cast<std::size_t>(bins) : 0, 0);

  ScanLattice torus(point.size.rows, point.size.cols, point.density, seed, point.bias);
  result.particles = {torus.particleCount(speciesA), torus.particleCount(speciesB)};
  const int firstLate = steps - lateStepCount(steps);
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
    if (kept.counts) result.stepCounts.push_back(counts);
    if (kept.currents) {
      result.currentBins[static_cast<std::size_t>(std::int64_t{t} * bins / steps)] += current;
    }
  }
  return true;
}

RunMeasures measuresOf(const RunResult& result, const ScanPoint& point, int steps) {
  const double late = lateStepCount(steps);
  const auto particles = static_cast<double>(result.particles.a + result.particles.b);
  const double sites = static_cast<double>(point.size.rows) * point.size.cols;
  RunMeasures measures;
  measures.lateCurrent = static_cast<double>(result.lateCurrent) / late;
  measures.currentPerSite = measures.lateCurrent / sites;
  if (particles > 0) {
    measures.velocity = measures.lateCurrent / particles;
    // Counted in whole particle-steps, so that a full jam is exactly 1 and free flow exactly 0.
    const std::int64_t stayed =
        (result.particles.a + result.particles.b) * lateStepCount(steps) - result.lateMoves;
    measures.jam = static_cast<double>(stayed) / late / particles;
  }
  return measures;
}
