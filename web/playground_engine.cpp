// The model as the playground page calls it from JavaScript: one run at a
// time, stepped on request, its lattice and last departures read through
// the module's memory. Built with emscripten from the model's own sources,
// its kernel for WebAssembly's SIMD128, so a run here is the run nelvar-scan
// computes.
#include <cstdint>
#include <memory>
#include <string>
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
  std::vector<std::uint8_t> sites;  // 0 empty, 1 A, 2 B, row-major
  std::string address;              // written by the page, then checked
  std::string answer;               // what the check says, or the chart's name
  JamChart jamChart;                // what the order parameter chart draws of this run
  double jamLevels[2] = {};         // its dashed lines: jammed from, free again below
};

Playground playground;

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
  playground.answer = run ? describedForPage(*run) : error;
  const int size = static_cast<int>(playground.answer.size());
  return run ? size : -size;
}

PLAYGROUND_EXPORT const char* nelvar_answer() { return playground.answer.data(); }

// Starts the run of (rows, cols, density, bias) from a seed that
// nelvar_check gave, once it accepted the run.
PLAYGROUND_EXPORT void nelvar_start(int rows, int cols, double density, double bias, double seed) {
  playground.lattice =
      std::make_unique<CompactLattice>(rows, cols, density, static_cast<std::uint32_t>(seed), bias);
  playground.step = 0;
  for (std::int32_t& count : playground.departures) count = 0;
  playground.sites.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
  playground.jamChart = JamChart::of(
      playground.lattice->particleCount(speciesA) + playground.lattice->particleCount(speciesB),
      rows, cols);
  playground.jamLevels[0] = playground.jamChart.thresholds.jammed;
  playground.jamLevels[1] = playground.jamChart.thresholds.free;
}

PLAYGROUND_EXPORT void nelvar_advance(int steps) {
  for (int t = 0; t < steps; ++t) playground.lattice->sweep();
  playground.step += steps;
  if (steps > 0) keepDepartures();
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
