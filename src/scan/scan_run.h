#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/run_settings.h"

#include "model/step_counts.h"
#include "scan/scan_lattice.h"
#include "scan/scan_plan.h"

// A ramp (Ramp, in the model) makes each density's runs continue from the
// previous density's final states (the plan's chains), so that a run is a
// branch of the hysteresis loop: up through increasing densities, down
// through decreasing ones.

// How the runs of a scan are built and sampled, beyond their point.
struct RunChoices {
  Fill fill = defaultFill;
  Generator generator = defaultGenerator;
  Ramp ramp = defaultRamp;
  // The order parameter is sampled after every k-th step; 0 never, and
  // nothing chooses by the torus size (defaultSampleEvery).
  std::optional<int> sampleEvery;
};

// One sample of the order parameter (Fourier modes and clusters) costs
// about 12 sweeps of a 30 x 30 torus and 3 more per doubling of the sites
// (BM_Structure against BM_Engine): every k-th step with k ten times that,
// in multiples of 50, keeps sampling at a tenth of the steps' time.
int defaultSampleEvery(TorusSize size);
// The K of a run's sampling: --sample-every, or chosen by the torus size.
int sampleEveryOf(const RunChoices& choices, TorusSize size);

// How many samples a run of `window` takes when it samples after every
// `every`-th step (none for 0): in the whole run and in its measuring window.
struct SampleCounts {
  std::int64_t run = 0;
  std::int64_t window = 0;
};
SampleCounts samplesOf(const RunWindow& window, int every);

// What a run keeps of its steps besides its measures.
struct KeptSteps {
  bool counts = false;  // every step's counts, for the series
};

// One run and what the tables and the picture need from it.
struct RunResult {
  std::uint64_t run = 0;  // index in the whole scan
  std::int64_t second = 0;
  SpeciesCounts particles;
  std::int64_t firstCurrent = 0;
  // Sums over the measuring window.
  std::int64_t lateCurrent = 0;
  std::int64_t lateMoves = 0;
  std::optional<double> driftZ;  // the window's drift of the net current
  // Sums over the window's samples of the order parameter.
  std::int64_t samples = 0;
  double phiMax = 0;
  double phi2 = 0;
  double phi4 = 0;
  double chargeMax = 0;
  double clusters = 0;
  double largestCluster = 0;
  // From every sample of the run (JamTracker).
  std::optional<std::int64_t> tauJam;
  std::optional<std::int64_t> tauFree;  // the first jam's end
  std::int64_t switches = 0;
  std::optional<double> jammedShare;
  std::optional<bool> jammed;
  bool drawsWrapped = false;
  std::vector<StepCounts> stepCounts;
};

// The run of `point` with `seed` and `choices`: the one construction of a
// run, which nelvar-view's runs from parameters share through RunSettings.
RunSettings settingsOf(const ScanPoint& point, std::uint32_t seed, const RunChoices& choices);

// Steps one run of `point` seeded with `second` to its end, checking `stop`
// between steps. False when it was raised before the run was done.
// `bands` threads step the torus in bands of rows: the same run for any count.
bool runOnce(const ScanPoint& point, std::int64_t second, const RunChoices& choices, KeptSteps kept,
             const std::atomic<bool>& stop, RunResult& result, int bands = 1);

// Steps the run of `point` seeded with `second` on `torus`, which holds its
// first state: its fill, or with `continued` the previous density's final
// state, whose particles are first brought to the point's canonical counts.
bool runOn(ScanLattice& torus, bool continued, const ScanPoint& point, std::int64_t second,
           const RunChoices& choices, KeptSteps kept, const std::atomic<bool>& stop,
           RunResult& result, int bands = 1);

// Whether run `run` of a ramp continues from the plan's run `run` minus
// the runs per point: the same second at the chain's previous density.
bool continuesRamp(const ScanPlan& plan, const RunChoices& choices, std::uint64_t run);
// The state that run `run` of a ramp continues from, stepped from its
// chain's first density on: for a share that begins in the middle of a
// chain. Nothing when `stop` was raised first.
std::optional<ScanLattice> rampPrefix(const ScanPlan& plan, const RunChoices& choices,
                                      std::uint64_t run, const std::atomic<bool>& stop);

// How many runs of `point` runBatch steps at once: 1 when its torus is too
// wide to share a word, and for a jam band or a ramp, which only
// CompactLattice builds.
int batchCapacity(const ScanPoint& point, const RunChoices& choices);
// Runs `count` runs of `point` (at most batchCapacity), seeded with
// seconds[k], together: each result is byte for byte what runOnce gives.
bool runBatch(const ScanPoint& point, const std::int64_t* seconds, const RunChoices& choices,
              KeptSteps kept, const std::atomic<bool>& stop, RunResult* results, int count);

// The run's measures of the current, as the runs table gives them.
struct RunMeasures {
  double lateCurrent = 0;     // mean net current per step over the window
  double velocity = 0;        // that per particle; 0 with no particle
  double currentPerSite = 0;  // that per site
  double blocked = 0;         // share of particles that did not hop there; 0 with none
  // velocity over randomStateVelocity at the run's density and bias, the same
  // for every start and ramp; none without particles, at bias 1/2 or a full torus
  std::optional<double> mobility;
};

RunMeasures measuresOf(const RunResult& result, const ScanPoint& point);
