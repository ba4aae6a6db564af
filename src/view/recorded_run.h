#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/run_definition.h"
#include "model/run_settings.h"
#include "model/step_counts.h"

#include "model/state_measures.h"

class CompactLattice;

// A run asked for by its parameters, as the scan runs it, and which of its
// states to keep.
struct RunRequest {
  std::int64_t second = 0;
  RunSettings settings;
  std::int64_t steps = defaultSteps;
  // The steps before the scan's measuring window, when given as --warmup;
  // nothing for --steps, whose window is the last tenth.
  std::optional<std::int64_t> warmup;
  std::int64_t every = 1;  // keep every every-th state, the last one too
  // Threads that step the lattice in bands of rows (the same run for any).
  int threads = 1;
};

// One state, two bits a site (0 empty, 1 A, 2 B), four sites a byte,
// row-major: the form the page decodes.
using PackedState = std::vector<std::uint8_t>;

PackedState packedStateOf(const OccupancyBits& bits);
PackedState packedStateOf(const CompactLattice& lattice);
int codeAt(const PackedState& state, std::int64_t site);

// The states a run keeps: 0, every, 2 every, ..., and the last.
std::int64_t recordedStateCount(std::int64_t steps, std::int64_t every);

// The states kept of a run, with what the page's charts show of it; memory
// grows with the states kept, not with the steps.
struct RecordedRun {
  RunRequest request;
  std::int64_t particlesA = 0;
  std::int64_t particlesB = 0;
  std::vector<std::int64_t> stateSteps;  // the step after which each state is
  std::vector<PackedState> states;
  // Net current summed over the steps since the previous state (0 for the first).
  std::vector<std::int64_t> currents;
  std::vector<std::int64_t> moves;  // hops of every particle since the previous state
  std::vector<double> phiMax;       // the order parameter of each state
  std::vector<double> jamScore;     // the modes' score of each state (jamScoreOf), as charted
  // The jam rule's: that, or the hop rate's since the state before (jamRuleScore).
  std::vector<double> ruleScore;

  std::int64_t sites() const { return std::int64_t{request.settings.rows} * request.settings.cols; }
};

// Adds the measures of a state just kept, after its step and current: its
// order parameter and the jam rule's scores.
void keepMeasuresOf(const OccupancyBits& state, RecordedRun& run);

// Sees each step's departures as the run goes, for a progress bar.
using StepWatcher = std::function<void(const StepCounts&)>;

// Steps the run to its end; `onStep` sees each step's departures. A raised
// `stop` ends it early, with the states kept so far.
RecordedRun recordRun(const RunRequest& request, const StepWatcher& onStep = {},
                      const std::atomic<bool>* stop = nullptr);

// The state after `step` steps alone, or an early one when `stop` is raised.
PackedState stateAfter(const RunRequest& request, std::int64_t step, const StepWatcher& onStep = {},
                       const std::atomic<bool>* stop = nullptr);

// The scan's first jam of the run sampled every `every` steps, from the
// states kept at those steps (neither the first nor a last one between).
std::optional<std::int64_t> firstJamOf(const RecordedRun& run);
// Whether that first jam is the hop rate's, before the modes' score (the
// chart's) reached its line: a dense jam that no mode shows.
bool jammedFirstByHops(const RecordedRun& run);
