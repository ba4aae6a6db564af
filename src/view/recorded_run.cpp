/*
 * Steps a lattice from a run request and keeps chosen states packed two bits a site, each with the
 * current, moves and measures that belong to it. The stepping loop cuts its batches so that one
 * ends exactly on each step to keep; the state is then appended, its measures last, since they
 * read the entries just added. The vectors of a RecordedRun therefore share one index, k naming
 * the same state in each. A second loop steps the same way but returns the end state alone, and
 * the jam questions are answered afterwards from the finished scores.
 */
#include "view/recorded_run.h"

#include <algorithm>
#include <vector>

#include "model/compact_lattice.h"
#include "model/jam_rule.h"
#include "model/state_measures.h"

PackedState packedStateOf(const CompactLattice& lattice) {
  return packedStateOf(lattice.occupancy());
}

// Site k, counted row by row, goes to byte k / 4 at bit 2 * (k % 4). A B at site 5 is code 2
// shifted by 2, so it adds 8 to byte 1. The size rounds up: 5 sites take 2 bytes.
PackedState packedStateOf(const OccupancyBits& bits) {
  const std::int64_t sites = std::int64_t{bits.rows} * bits.cols;
  PackedState state(static_cast<std::size_t>((sites + 3) / 4), 0);
  std::int64_t k = 0;
  for (int i = 0; i < bits.rows; ++i) {
    for (int j = 0; j < bits.cols; ++j, ++k) {
      // The bytes start at zero, which is already the code of an empty site.
      if (!bits.isOccupied(i, j)) continue;
      const unsigned code = bits.isB(i, j) ? 2u : 1u;
      std::uint8_t& byte = state[static_cast<std::size_t>(k / 4)];
      byte = static_cast<std::uint8_t>(byte | (code << (2 * (k % 4))));
    }
  }
  return state;
}

// Undoes the packing for one site: site 5 is read from byte 1, shifted down by 2 and masked to two
// bits. The site must lie within the state, as no range is checked here.
int codeAt(const PackedState& state, std::int64_t site) {
  return (state[static_cast<std::size_t>(site / 4)] >> (2 * (site % 4))) & 3;
}

// Rounds the intervals up and adds the initial state: 10 steps, every 4, give 13 / 4 + 1 = 4
// states, at 0, 4, 8 and 10. `every` must be at least 1.
std::int64_t recordedStateCount(std::int64_t steps, std::int64_t every) {
  return (steps + every - 1) / every + 1;
}

namespace {

// The step and moves must be pushed before keepMeasuresOf, which reads the last entries of both.
void keep(const CompactLattice& lattice, std::int64_t step, std::int64_t current,
          std::int64_t moves, RecordedRun& run) {
  run.stateSteps.push_back(step);
  run.states.push_back(packedStateOf(lattice));
  run.currents.push_back(current);
  run.moves.push_back(moves);
  keepMeasuresOf(lattice.occupancy(), run);
}

}  // namespace

void keepMeasuresOf(const OccupancyBits& state, RecordedRun& run) {
  const StructureMeasures measures = structureOf(state);
  const double modes = jamScoreOf(state);
  run.phiMax.push_back(measures.phiMax);
  run.jamScore.push_back(modes);
  // The hop rate since the state before, as the scan's samples take it.
  const std::size_t k = run.stateSteps.size() - 1;
  const std::int64_t particles = run.particlesA + run.particlesB;
  // The first state has no interval before it, so it gets no hop rate instead of a division by
  // zero steps.
  const std::optional<double> hops =
      k == 0 ? std::nullopt
             : hopRateOf(run.moves[k], run.stateSteps[k] - run.stateSteps[k - 1], particles,
                         run.sites());
  run.ruleScore.push_back(
      jamRuleScore(modes, hops, particles, [&] { return measures.largestClusterParticles; }));
}

RecordedRun recordRun(const RunRequest& request, const StepWatcher& onStep,
                      const std::atomic<bool>* stop) {
  RecordedRun run;
  run.request = request;
  CompactLattice lattice(request.settings);
  lattice.setThreads(request.threads);
  // Set before the first keep, whose measures already use the particle counts.
  run.particlesA = lattice.particleCount(speciesA);
  run.particlesB = lattice.particleCount(speciesB);
  const auto count = static_cast<std::size_t>(recordedStateCount(request.steps, request.every));
  run.stateSteps.reserve(count);
  run.states.reserve(count);
  keep(lattice, 0, 0, 0, run);
  std::int64_t current = 0;
  std::int64_t moves = 0;
  // Between two looks at `stop`, the steps the lattice takes at once (with
  // the counter generator in bands, several at each hand-off of its threads).
  const std::int64_t atOnce = lattice.stepsAtOnce();
  std::vector<StepCounts> eachStep(static_cast<std::size_t>(atOnce));
  for (std::int64_t t = 0; t < request.steps;) {
    // Looked at between batches, so a stop takes effect after the batch under way. Steps since the
    // last state kept are then dropped, with their current and moves.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
    // Up to the next state kept, a few steps at a call.
    const std::int64_t kept = std::min(request.steps, (t / request.every + 1) * request.every);
    // A batch must not run past the next state to keep. With 10 steps, every 4 and 3 at once, the
    // batches are 3, 1, 3, 1 and 2.
    const std::int64_t taken = std::min(atOnce, kept - t);
    lattice.advance(taken, eachStep.data());
    for (std::int64_t s = 0; s < taken; ++s) {
      const StepCounts& counts = eachStep[static_cast<std::size_t>(s)];
      current += counts.netCurrent();
      moves += counts.moves();
      if (onStep) onStep(counts);
    }
    t += taken;
    if (t == kept) {
      keep(lattice, t, current, moves, run);
      // Both sums restart here, so each state holds what happened since the one before it.
      current = 0;
      moves = 0;
    }
  }
  return run;
}

// The same stepping without the stops at kept states. `step` alone sets the length, not
// request.steps or request.every; 0 gives the initial lattice.
PackedState stateAfter(const RunRequest& request, std::int64_t step, const StepWatcher& onStep,
                       const std::atomic<bool>* stop) {
  CompactLattice lattice(request.settings);
  lattice.setThreads(request.threads);
  const std::int64_t atOnce = lattice.stepsAtOnce();
  std::vector<StepCounts> eachStep(static_cast<std::size_t>(atOnce));
  for (std::int64_t t = 0; t < step;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
    const std::int64_t count = std::min(atOnce, step - t);
    lattice.advance(count, eachStep.data());
    if (onStep) {
      for (std::int64_t s = 0; s < count; ++s) onStep(eachStep[static_cast<std::size_t>(s)]);
    }
    t += count;
  }
  return packedStateOf(lattice);
}

namespace {

// Feeds the tracker evenly spaced samples: with 10 steps, every 4, it sees steps 4 and 8, not the
// initial state nor the last one at 10. `score` needs an entry for each state.
std::optional<std::int64_t> firstJamBy(const RecordedRun& run, const std::vector<double>& score) {
  JamTracker jam;
  for (std::size_t k = 1; k < run.states.size(); ++k) {
    const std::int64_t step = run.stateSteps[k];
    if (step % run.request.every == 0) jam.add(step, score[k], true);
  }
  return jam.firstJam();
}

}  // namespace

std::optional<std::int64_t> firstJamOf(const RecordedRun& run) {
  return firstJamBy(run, run.ruleScore);
}

// A tie counts as the modes' jam: rule at 400 and modes at 600 give true, as does a rule jam
// without a modes' jam, but both at 400 give false.
bool jammedFirstByHops(const RecordedRun& run) {
  const std::optional<std::int64_t> rule = firstJamBy(run, run.ruleScore);
  const std::optional<std::int64_t> modes = firstJamBy(run, run.jamScore);
  return rule && (!modes || *modes > *rule);
}
