#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/cell.h"
#include "model/counter_generator.h"
#include "model/draw_classes.h"
#include "model/move_tally.h"
#include "model/plane_step.h"
#include "model/random_source.h"
#include "model/word_bits.h"

// The lattice as bits: for every row, one plane per heading (a particle
// heading N sets its bit in plane N, and so on; the report's O is west) and
// one plane for species B,
// each in 64-bit words from column 0 at bit 0. Bits past the last column are
// always clear, so that word operations need no masking on the way in.
enum PlaneIndex : int {
  planeNorth = north,
  planeEast = east,
  planeSouth = south,
  planeWest = west,
  planeB = 4
};
inline constexpr int planesPerRow = 5;

// The torus as the step sees it.
struct PlaneShape {
  int rows = 1;
  int cols = 1;
  int words = 1;               // words per plane row
  int lastBits = 1;            // columns held by a row's last word, 1 to 64
  std::uint64_t lastMask = 1;  // those columns as bits

  static PlaneShape of(int rows, int cols);
  std::size_t wordCount() const {
    return static_cast<std::size_t>(rows) * planesPerRow * static_cast<std::size_t>(words);
  }
  std::size_t offset(int row, int plane) const {
    return (static_cast<std::size_t>(row) * planesPerRow + static_cast<std::size_t>(plane)) *
           static_cast<std::size_t>(words);
  }
};

// One compiled instruction set's step (plane_step.h). Every engine gives
// the same bytes; they differ only in speed.
using PlaneEngine = const PlaneKernel*;

// The static target's step, which every program has from Highway's headers
// alone and every processor of the platform runs.
PlaneEngine baselinePlaneEngine();

// On x86-64 with the compiler's default flags the headers give an AVX2 step
// too (unless the build asks for the baseline alone), null elsewhere.
#if NELVAR_HEADER_AVX2 && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && \
    !defined(__SSSE3__)
#define NELVAR_AVX2_FROM_HEADERS 1
#else
#define NELVAR_AVX2_FROM_HEADERS 0
#endif
PlaneEngine avx2PlaneEngine();
// Whether this processor and its system run what Highway's AVX2 target
// compiles to (read with cpuid, no library).
bool processorRunsAvx2();
// Whether pdep and pext are microcoded here (AMD before Zen 3), where the
// targets that use them lose to SSE4.
bool pdepIsSlow();
// The one choice of an engine, for nelvar and the tools alike: the first
// of `bestFirst` that this processor runs (`runs` says) and that pays here
// (no target using pdep where it is slow); the baseline where none does.
PlaneEngine firstPlaneEngineWorthRunning(const std::vector<PlaneEngine>& bestFirst,
                                         bool (*runs)(PlaneEngine));
// nelvar's engine, from the headers alone: the AVX2 step where it runs and
// pays, else the baseline. Told once, at no cost to the start-up.
PlaneEngine headerOnlyPlaneEngine();

// The engine lattices take when none is given: headerOnlyPlaneEngine(),
// unless the program chose another at its start (the tools: plane_engines.h).
PlaneEngine defaultPlaneEngine();
void setDefaultPlaneEngine(PlaneEngine engine);
// Highway's name of the engine's target: AVX3, AVX2, SSE4, NEON, EMU128, ...
const char* planeEngineName(PlaneEngine engine);

class BandThreads;

// Steps planes with one engine, holding the step's scratch so that a
// lattice's steps allocate nothing, and stepping one lattice in bands of
// rows on up to `threads` threads (the same bytes for any count). The
// threads are started at the first step in bands and kept for the next; a
// copy starts its own.
class PlaneStepper {
 public:
  explicit PlaneStepper(PlaneEngine engine = defaultPlaneEngine(), int threads = 1);
  PlaneStepper(const PlaneStepper& other);
  PlaneStepper& operator=(const PlaneStepper& other);
  PlaneStepper(PlaneStepper&& other) noexcept;
  PlaneStepper& operator=(PlaneStepper&& other) noexcept;
  ~PlaneStepper();

  PlaneEngine engine() const { return engine_; }
  int threads() const { return threads_; }
  // Up to `threads` bands, none of fewer than sitesPerBand sites: a smaller
  // band costs more in waiting than it saves.
  static constexpr std::int64_t defaultSitesPerBand = std::int64_t{64} * 1024;
  // stepsPerHandOff: the steps advanceByCounter takes between two
  // hand-offs of the threads, 0 for the stepper's choice by the bands' size.
  void setThreads(int threads, std::int64_t sitesPerBand = defaultSitesPerBand,
                  int stepsPerHandOff = 0);

  // One synchronous step of the planes `from`, into `to` (which may be the
  // same words): the departures by species and direction go to
  // `departures`, and the new directions take one draw from `generator` per
  // particle, in row-major order, classified by `classes`. Returns the
  // draws taken.
  std::uint64_t step(const PlaneShape& shape, const std::uint64_t* from, std::uint64_t* to,
                     RandomSource& generator, const DrawClasses& classes, MoveTally& departures);
  // The same step with the counter generator: the particle at (i, j) takes
  // the draw of (i, j) in `phase`, whatever the other sites hold.
  std::uint64_t stepByCounter(const PlaneShape& shape, const std::uint64_t* from, std::uint64_t* to,
                              const CounterGenerator& generator, std::uint64_t phase,
                              const DrawClasses& classes, MoveTally& departures);
  // `steps` steps of stepByCounter in place, the first in `firstPhase`,
  // each step's departures to departures[s]; the same bytes as one step at
  // a time. In bands, each band steps several steps on a copy of its rows
  // and the rows beside them between two hand-offs: a step's moves in a row
  // need the decisions of the rows beside it, so each step leaves two rows
  // fewer valid on either side, and a band of n rows copies n + 4k rows to
  // step k steps. Returns the draws taken.
  std::uint64_t advanceByCounter(const PlaneShape& shape, std::uint64_t* planes,
                                 const CounterGenerator& generator, std::uint64_t firstPhase,
                                 std::int64_t steps, const DrawClasses& classes,
                                 MoveTally* departures);
  // The steps advanceByCounter takes at each hand-off on this shape: 1
  // where it steps one band.
  int stepsPerHandOff(const PlaneShape& shape) const;

  // Several tori of one size stepped at once, side by side in one-word
  // rows, on one thread: `shape` is PlaneShape::of(rows, lanes * laneBits)
  // and torus t holds the columns from t * laneBits of every row. Torus t
  // draws from generators[t] with classes[t], exactly as step (or
  // stepByCounter) steps it alone; its departures go to departures[t] and
  // its draws are added to draws[t]. At most 64 tori.
  void stepLanes(const PlaneShape& shape, int laneBits, std::uint64_t* planes,
                 RandomSource* generators, const DrawClasses* classes, MoveTally* departures,
                 std::uint64_t* draws);
  void stepLanesByCounter(const PlaneShape& shape, int laneBits, std::uint64_t* planes,
                          const CounterGenerator* generators, std::uint64_t phase,
                          const DrawClasses* classes, MoveTally* departures, std::uint64_t* draws);

 private:
  PlaneStepInput inputFor(const PlaneShape& shape, const std::uint64_t* from, std::uint64_t* to,
                          int laneBits);
  int bandsFor(const PlaneShape& shape) const;
  void setRowKeys(const CounterGenerator& generator, std::uint64_t phase, int rows, int torus);
  std::size_t setLanes(const DrawClasses* classes, int lanes);
  // Decides and moves in `bands` bands, one thread each; moveBand(band,
  // drawsBefore, counts) moves one, drawsBefore the particles of the rows
  // before it once moved (counted only where needsDrawsBefore).
  template <class MoveBand>
  std::uint64_t inBands(const PlaneStepInput& in, int bands, PlaneStepCounts& counts,
                        MoveBand&& moveBand, bool needsDrawsBefore = true);
  // The bands of `bands` that have a thread: the helpers are started for
  // the first step in bands and kept; those the system refuses leave their
  // share to the others.
  int bandsStarted(int bands);
  struct Band;
  void setBands(const PlaneStepInput& in, int count);
  // Band b's part of `steps` steps, the phase keys of which are phaseKeys_.
  void advanceBand(std::size_t b, const PlaneStepInput& in, int steps,
                   const ClassThresholds& firstOfClass);

  PlaneEngine engine_ = nullptr;
  int threads_ = 1;
  std::int64_t sitesPerBand_ = defaultSitesPerBand;
  int stepsPerHandOff_ = 0;
  std::vector<std::uint64_t> phaseKeys_;
  std::vector<std::uint64_t> accepts_;
  std::vector<std::uint32_t> rowKeys_;
  std::vector<PlaneStepCounts> laneCounts_;
  ClassThresholds thresholds_[maxLanes] = {};
  std::vector<Band> bands_;
  std::unique_ptr<BandThreads> bandThreads_;
};

// Sets the bits of one site. The planes must be clear at the site.
inline void setSite(const PlaneShape& shape, std::uint64_t* planes, int row, int col,
                    Species species, Direction direction) {
  const std::size_t word = static_cast<std::size_t>(col / 64);
  const std::uint64_t bit = std::uint64_t{1} << (col % 64);
  planes[shape.offset(row, direction & 3) + word] |= bit;
  if (species != speciesA) planes[shape.offset(row, planeB) + word] |= bit;
}
