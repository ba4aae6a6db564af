/*
 * Steps the runs of one scan point and gathers each run's sums on the way. runOnce builds a
 * lattice and hands it to runOn, while runBatch steps several lattices together; both feed a
 * StepRecorder after each sweep, which passes the step on to its RunSampler. A result is complete
 * only after finish, which a raised stop flag skips. measuresOf later turns the window's sums into
 * means.
 */
#include "scan/scan_run.h"

#include <algorithm>

#include "model/batched_lattices.h"
#include "model/draw_classes.h"
#include "model/initial_fill.h"
#include "model/jam_rule.h"
#include "model/random_source.h"
#include "model/state_measures.h"
#include "scan/statistics.h"

// Counts the doublings from 900 sites up to at least the torus's own. For 100 x 100, 900 * 16 =
// 14400 is the first to reach 10000, so 4 doublings cost 10 * (12 + 12) = 240 steps, rounded up to
// 250.
int defaultSampleEvery(TorusSize size) {
  const std::int64_t sites = std::int64_t{size.rows} * size.cols;
  int doublings = 0;
  while ((std::int64_t{900} << doublings) < sites) ++doublings;
  const int cost = 10 * (12 + 3 * doublings);
  return std::max(150, (cost + 49) / 50 * 50);
}

// A chosen 0 counts as a choice and turns sampling off; only an empty option falls back to the
// torus size.
int sampleEveryOf(const RunChoices& choices, TorusSize size) {
  return choices.sampleEvery.value_or(defaultSampleEvery(size));
}

// As RunSampler takes them: after step t (from 0) when t + 1 is a multiple of `every`.
SampleCounts samplesOf(const RunWindow& window, int every) {
  if (every <= 0) return {};
  const std::int64_t run = window.steps() / every;
  // With 1900 steps, 1000 of them warmup, and every = 150, the run takes 12 samples, 6 of them by
  // step 1000, which leaves 6 for the window. A sample that falls exactly on the end of the warmup
  // counts as warmup, as in RunSampler.
  return {run, run - window.warmup / every};
}

namespace {

// The order parameter's samples of one run, as they come.
class RunSampler {
 public:
  RunSampler(const RunChoices& choices, const ScanPoint& point)
      : every_(sampleEveryOf(choices, point.size)), drift_(point.window.measure) {}

  // The drift takes the current of each window step, the jam tracker each sample of the run, and
  // the sums in the result only the samples inside the window.
  template <class Torus>
  void afterStep(const Torus& torus, int step, bool inWindow, std::int64_t current,
                 RunResult& result) {
    if (inWindow) drift_.add(static_cast<double>(current));
    // The test for 0 comes first, since the remainder by 0 is undefined.
    if (every_ <= 0 || (step + 1) % every_ != 0) return;
    const OccupancyBits state = torus.occupancy();
    jam_.add(step + 1, jamScoreOf(state), inWindow);
    if (!inWindow) return;
    const StructureMeasures m = structureOf(state);
    // phi2 and phi4 sum the powers of each sample, which can't be recovered from the sum of phiMax
    // afterwards.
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
    // Without a drift test driftZ stays empty, so that a missing value isn't mistaken for a drift
    // of 0.
    if (const std::optional<DriftTest> drift = drift_.test()) {
      result.driftZ = stats::normalEquivalentOfT(drift->t, drift->degreesOfFreedom);
    }
    result.tauJam = jam_.firstJam();
    result.tauFree = jam_.firstRelease();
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
  settings.start = point.start;
  return settings;
}

namespace {

// What one run keeps of its steps, whichever lattice steps it.
class StepRecorder {
 public:
  // Clears whatever an earlier run left in the result, except its run index, which the caller sets
  // beforehand. The result is held by pointer and must outlive the recorder.
  StepRecorder(const ScanPoint& point, std::int64_t second, const RunChoices& choices,
               KeptSteps kept, SpeciesCounts particles, RunResult& result)
      : kept_(kept),
        steps_(point.window.steps()),
        firstLate_(point.window.warmup),
        result_(&result),
        sampler_(choices, point) {
    const std::uint64_t run = result.run;
    // Moved out before the reset and cleared below, so that a reused result keeps the memory of
    // its step counts.
    std::vector<StepCounts> stepCounts = std::move(result.stepCounts);
    result = RunResult();
    result.run = run;
    result.second = second;
    result.particles = particles;
    stepCounts.clear();
    if (kept.counts) stepCounts.reserve(static_cast<std::size_t>(steps_));
    result.stepCounts = std::move(stepCounts);
  }

  template <class Torus>
  void afterStep(const Torus& torus, int t) {
    RunResult& result = *result_;
    const StepCounts& counts = torus.departures().counts();
    const std::int64_t current = counts.netCurrent();
    if (t == 0) result.firstCurrent = current;
    // Steps count from 0, so a warmup of 1000 leaves out steps 0 to 999.
    if (t >= firstLate_) {
      result.lateCurrent += current;
      result.lateMoves += counts.moves();
    }
    sampler_.afterStep(torus, t, t >= firstLate_, current, result);
    if (kept_.counts) result.stepCounts.push_back(counts);
  }

  void finish(bool drawsWrapped) {
    sampler_.finish(*result_);
    result_->drawsWrapped = drawsWrapped;
  }

 private:
  KeptSteps kept_;
  int steps_ = 0;
  int firstLate_ = 0;
  RunResult* result_ = nullptr;
  RunSampler sampler_;
};

}  // namespace

namespace {

// A ramp's next density: the particles of each species brought to the
// canonical counts of the point's density.
void continueAt(ScanLattice& torus, const ScanPoint& point) {
  const CanonicalCounts counts = canonicalCounts(point.size.rows, point.size.cols, point.density);
  torus.changeParticles(counts.a, counts.b);
}

}  // namespace

bool runOnce(const ScanPoint& point, std::int64_t second, const RunChoices& choices, KeptSteps kept,
             const std::atomic<bool>& stop, RunResult& result, int bands) {
  ScanLattice torus(settingsOf(point, seedOfSecond(second), choices));
  return runOn(torus, false, point, second, choices, kept, stop, result, bands);
}

bool runOn(ScanLattice& torus, bool continued, const ScanPoint& point, std::int64_t second,
           const RunChoices& choices, KeptSteps kept, const std::atomic<bool>& stop,
           RunResult& result, int bands) {
  // Has to come before the recorder is built, which takes the particle counts that the run's
  // measures divide by.
  if (continued) continueAt(torus, point);
  torus.setThreads(bands);
  StepRecorder record(point, second, choices, kept,
                      {torus.particleCount(speciesA), torus.particleCount(speciesB)}, result);
  for (int t = 0; t < point.window.steps(); ++t) {
    // Relaxed order is enough, because the flag only ends the loop and no other data is read on
    // the strength of it.
    if (stop.load(std::memory_order_relaxed)) return false;
    torus.sweep();
    record.afterStep(torus, t);
  }
  record.finish(torus.drawsWrapped());
  return true;
}

// Points of one chain are consecutive, one per density: with 5 densities, points 0, 5 and 10 start
// from a fill and the others continue.
bool continuesRamp(const ScanPlan& plan, const RunChoices& choices, std::uint64_t run) {
  return choices.ramp != Ramp::none && plan.pointOfRun(run) % plan.densities().size() != 0;
}

// Repeats the chain without recording it. For point 7 of a plan with 5 densities it fills at point
// 5, then steps points 5 and 6. The state returned still has point 6's particles; runOn with
// `continued` set brings them to point 7's.
std::optional<ScanLattice> rampPrefix(const ScanPlan& plan, const RunChoices& choices,
                                      std::uint64_t run, const std::atomic<bool>& stop) {
  const std::uint64_t pointIndex = plan.pointOfRun(run);
  const std::uint64_t first = pointIndex - pointIndex % plan.densities().size();
  const std::uint32_t seed = seedOfSecond(plan.secondOfRun(run));
  std::optional<ScanLattice> torus;
  torus.emplace(settingsOf(plan.point(first), seed, choices));
  for (std::uint64_t p = first; p < pointIndex; ++p) {
    const ScanPoint point = plan.point(p);
    if (p != first) continueAt(*torus, point);
    for (int t = 0; t < point.window.steps(); ++t) {
      if (stop.load(std::memory_order_relaxed)) return std::nullopt;
      torus->sweep();
    }
  }
  return torus;
}

int batchCapacity(const ScanPoint& point, const RunChoices& choices) {
  if (point.start != Start::random || choices.ramp != Ramp::none) return 1;
  return BatchedLattices::capacity(point.size.cols);
}

// The runs share one window and one stop flag, so a stop abandons them all and leaves every result
// unfinished.
bool runBatch(const ScanPoint& point, const std::int64_t* seconds, const RunChoices& choices,
              KeptSteps kept, const std::atomic<bool>& stop, RunResult* results, int count) {
  std::vector<RunSettings> settings;
  settings.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k)
    settings.push_back(settingsOf(point, seedOfSecond(seconds[k]), choices));
  BatchedLattices batch(settings);
  std::vector<StepRecorder> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const BatchedTorus torus(batch, k);
    records.emplace_back(
        point, seconds[k], choices, kept,
        SpeciesCounts{torus.particleCount(speciesA), torus.particleCount(speciesB)}, results[k]);
  }
  for (int t = 0; t < point.window.steps(); ++t) {
    if (stop.load(std::memory_order_relaxed)) return false;
    batch.sweep();
    // Each recorder sees only its own lattice k of the batch, so the sums of different runs never
    // mix.
    for (int k = 0; k < count; ++k)
      records[static_cast<std::size_t>(k)].afterStep(BatchedTorus(batch, k), t);
  }
  for (int k = 0; k < count; ++k)
    records[static_cast<std::size_t>(k)].finish(batch.drawsWrapped(k));
  return true;
}

RunMeasures measuresOf(const RunResult& result, const ScanPoint& point) {
  const double late = point.window.measure;
  const auto particles = static_cast<double>(result.particles.a + result.particles.b);
  // Converted before multiplying, so the product can't overflow an int.
  const double sites = static_cast<double>(point.size.rows) * point.size.cols;
  RunMeasures measures;
  measures.lateCurrent = static_cast<double>(result.lateCurrent) / late;
  measures.currentPerSite = measures.lateCurrent / sites;
  if (particles > 0) {
    measures.velocity = measures.lateCurrent / particles;
    // Uses the density the run really had, from its whole particle counts, which may differ
    // slightly from the point's.
    const double randomVelocity = randomStateVelocity(particles / sites, point.bias);
    if (randomVelocity != 0) measures.mobility = measures.velocity / randomVelocity;
    // Counted in whole particle-steps, so that a torus where nothing hops is exactly 1.
    const std::int64_t stayed =
        (result.particles.a + result.particles.b) * point.window.measure - result.lateMoves;
    // With 100 particles, 900 window steps and 67500 moves, 90000 - 67500 = 22500 particle-steps
    // stayed, which gives 22500 / 900 / 100 = 0.25.
    measures.blocked = static_cast<double>(stayed) / late / particles;
  }
  return measures;
}
