// The model as the playground page calls it from JavaScript: one run at a
// time, stepped on request, its lattice and last departures read through
// the module's memory. Built with emscripten from the model's own sources,
// its kernel for WebAssembly's SIMD128, so a run here is the run nelvar-scan
// computes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/compact_lattice.h"
#include "model/draw_classes.h"
#include "model/jam_rule.h"
#include "model/state_measures.h"
#include "model/step_counts.h"
#include "web/playground_run.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define PLAYGROUND_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define PLAYGROUND_EXPORT extern "C"
#endif

namespace {

struct Playground {
  std::unique_ptr<CompactLattice> lattice;
  std::int64_t step = 0;
  // The last step's departures, species A then B by direction N, E, S, O,
  // then its net current.
  std::int32_t departures[9] = {};
  std::vector<std::uint8_t> sites;       // 0 empty, 1 A, 2 B, row-major
  std::string address;                   // written by the page, then checked
  std::optional<PlaygroundRun> checked;  // the run the last address named
  // States kept along the run, by step, every `keepEvery` steps and at most
  // keptMost of them: stepping back goes on from the nearest.
  std::vector<std::pair<std::int64_t, CompactLattice::Snapshot>> kept;
  std::int64_t keepEvery = 16;
  std::string answer;        // what the check says, or the chart's name
  JamChart jamChart;         // what the order parameter chart draws of this run
  double jamLevels[2] = {};  // its dashed lines: jammed from, free again below
};

Playground playground;

// A long run keeps every other state once it holds too many, so that
// memory stays bounded however far it goes.
constexpr std::size_t keptMost = 64;

void keepState() {
  if (playground.step % playground.keepEvery != 0) return;
  if (!playground.kept.empty() && playground.kept.back().first >= playground.step) return;
  playground.kept.emplace_back(playground.step, playground.lattice->snapshot());
  if (playground.kept.size() <= keptMost) return;
  playground.keepEvery *= 2;
  std::size_t k = 0;
  for (std::size_t i = 0; i < playground.kept.size(); ++i) {
    if (playground.kept[i].first % playground.keepEvery != 0) continue;
    if (k != i) playground.kept[k] = std::move(playground.kept[i]);
    ++k;
  }
  playground.kept.erase(playground.kept.begin() + static_cast<std::ptrdiff_t>(k),
                        playground.kept.end());
}

void keepDepartures() {
  const StepCounts& counts = playground.lattice->departures().counts();
  for (int s = 0; s < 2; ++s) {
    for (int d = 0; d < 4; ++d) playground.departures[4 * s + d] = counts.departures[s][d];
  }
  playground.departures[8] = static_cast<std::int32_t>(counts.netCurrent());
}

}  // namespace

// Room for an address of `bytes` bytes, for the page to write into.
PLAYGROUND_EXPORT char* nelvar_address(int bytes) {
  playground.address.assign(static_cast<std::size_t>(bytes), '\0');
  return playground.address.data();
}

// Checks the address written, as the tools check their options: the run's
// fields (describedForPage) when it names one, its length returned; else the
// one line that says why, minus its length. The answer is at nelvar_answer().
PLAYGROUND_EXPORT int nelvar_check(int length) {
  std::string error;
  const std::optional<PlaygroundRun> run = playgroundRunOf(
      std::string_view(playground.address).substr(0, static_cast<std::size_t>(length)), error);
  if (run) playground.checked = run;
  playground.answer = run ? describedForPage(*run) : error;
  const int size = static_cast<int>(playground.answer.size());
  return run ? size : -size;
}

PLAYGROUND_EXPORT const char* nelvar_answer() { return playground.answer.data(); }

// Starts, at step 0, the run that nelvar_check last accepted.
PLAYGROUND_EXPORT void nelvar_start() {
  const RunSettings settings = playground.checked.value_or(PlaygroundRun()).definition.settings();
  const int rows = settings.rows;
  const int cols = settings.cols;
  playground.lattice = std::make_unique<CompactLattice>(settings);
  playground.step = 0;
  playground.kept.clear();
  playground.keepEvery = 16;
  keepState();
  for (std::int32_t& count : playground.departures) count = 0;
  playground.sites.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
  playground.jamChart = JamChart::of(
      playground.lattice->particleCount(speciesA) + playground.lattice->particleCount(speciesB),
      rows, cols);
  playground.jamLevels[0] = playground.jamChart.thresholds.jammed;
  playground.jamLevels[1] = playground.jamChart.thresholds.free;
}

PLAYGROUND_EXPORT void nelvar_advance(int steps) {
  for (int t = 0; t < steps; ++t) {
    playground.lattice->sweep();
    ++playground.step;
    keepState();
  }
  if (steps > 0) keepDepartures();
}

// Back to the latest kept state at or before `step` (step 0 is always
// kept); returns its step, from which nelvar_advance goes on exactly.
PLAYGROUND_EXPORT double nelvar_rewind(double step) {
  auto state = playground.kept.begin();
  for (auto k = playground.kept.begin(); k != playground.kept.end(); ++k) {
    if (static_cast<double>(k->first) <= step) state = k;
  }
  playground.lattice->restore(state->second);
  playground.step = state->first;
  keepDepartures();
  if (playground.step == 0) {
    for (std::int32_t& count : playground.departures) count = 0;
  }
  return static_cast<double>(playground.step);
}

PLAYGROUND_EXPORT double nelvar_step() { return static_cast<double>(playground.step); }

PLAYGROUND_EXPORT const std::int32_t* nelvar_departures() { return playground.departures; }

// The lattice now, one byte a site; valid until the next start.
PLAYGROUND_EXPORT const std::uint8_t* nelvar_sites() {
  const OccupancyBits state = playground.lattice->occupancy();
  for (int i = 0; i < state.rows; ++i) {
    for (int j = 0; j < state.cols; ++j) {
      const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(state.cols) +
                            static_cast<std::size_t>(j);
      playground.sites[k] = state.isOccupied(i, j) ? (state.isB(i, j) ? 2 : 1) : 0;
    }
  }
  return playground.sites.data();
}

// The order parameter as the jam rule reads it (JamChart): the whole
// torus's Phi_max, or on a torus of several blocks the most ordered block's.
PLAYGROUND_EXPORT double nelvar_jam_order() {
  return playground.jamChart.valueOf(playground.lattice->occupancy());
}

// The chart's jam thresholds, jammed from and free again below; infinite
// where no state reaches them (no particles).
PLAYGROUND_EXPORT const double* nelvar_jam_levels() { return playground.jamLevels; }

// The words for what nelvar_jam_order gives, at nelvar_answer(); their length.
PLAYGROUND_EXPORT int nelvar_jam_name() {
  playground.answer = playground.jamChart.name();
  return static_cast<int>(playground.answer.size());
}

// The particles of a block of the chart, the blocks' mean (the whole
// torus's for one block), whose thresholds the levels are.
PLAYGROUND_EXPORT double nelvar_jam_block_particles() {
  return static_cast<double>(playground.jamChart.blockParticles);
}

PLAYGROUND_EXPORT int nelvar_particles() {
  return playground.lattice->particleCount(speciesA) + playground.lattice->particleCount(speciesB);
}
