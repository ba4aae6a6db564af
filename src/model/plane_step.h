#pragma once

// What one synchronous step of the bit planes reads and writes, and the
// table of one compiled instruction set's step (plane_kernel-inl.h writes
// it once and Highway compiles it for every target).

#include <cstddef>
#include <cstdint>

// Planes of row i start at word i * 5 * words, in the order N, E, S, W (west), B.
// A step goes in two phases over every row, each phase over a band of rows
// [firstRow, endRow) so that bands can run on several threads: first the
// sites that accept a particle (reading the rows beside the band), then,
// once every band has decided, the moves and draws (reading the band's own
// rows of `from` and the acceptance of the rows beside it).
struct PlaneStepInput {
  int rows = 1;
  int words = 1;
  int lastBits = 1;
  std::uint64_t lastMask = 1;
  int firstRow = 0;
  int endRow = 1;
  const std::uint64_t* from = nullptr;
  std::uint64_t* to = nullptr;
  // Two planes per row: the sites that accept a particle, and those whose
  // accepted particle is of species B.
  std::uint64_t* scratch = nullptr;
  // A band of a torus stepped in several keeps the acceptance of the rows
  // just outside it (aboveRow, before firstRow, and belowRow, at endRow,
  // both around the torus) to itself, two planes each as in scratch: the
  // neighbouring bands write their own rows' acceptance there meanwhile.
  // Null, and the rows -1, for a whole torus.
  std::uint64_t* acceptsAbove = nullptr;
  std::uint64_t* acceptsBelow = nullptr;
  int aboveRow = -1;
  int belowRow = -1;
  // Rows of one word may hold several tori side by side, `lanes` of
  // `laneBits` columns from bit 0, each its own torus; one torus is one lane
  // of lastBits. laneFirst and laneLast hold each lane's first and last bit.
  int lanes = 1;
  int laneBits = 1;
  std::uint64_t laneFirst = 1;
  std::uint64_t laneLast = 1;
};

struct PlaneStepCounts {
  std::uint64_t leaving[4] = {};   // by direction
  std::uint64_t leavingB[4] = {};  // of those, species B
};

// firstOfClass as in DrawClasses, one per torus.
using ClassThresholds = std::uint32_t[2][3];

// One instruction set's step. `name` is Highway's name of the target
// (AVX3, AVX2, SSE4, NEON, WASM, EMU128, ...), `target` its bit.
struct PlaneKernel {
  const char* name = "";
  std::int64_t target = 0;
  // The acceptance of the band's rows; returns the particles they hold.
  std::uint64_t (*decide)(const PlaneStepInput& in) = nullptr;
  // The moves and draws of the band, from the LCG state before its first
  // draw; returns the draws taken.
  std::uint64_t (*moveByLcg)(const PlaneStepInput& in, std::uint32_t state,
                             const ClassThresholds& firstOfClass,
                             PlaneStepCounts& counts) = nullptr;
  // The same with the counter generator: rowKeys holds the two keys of each
  // row of the torus, first then second, as CounterGenerator::rowKeys gives them.
  std::uint64_t (*moveByCounter)(const PlaneStepInput& in, const std::uint32_t* rowKeys,
                                 const ClassThresholds& firstOfClass,
                                 PlaneStepCounts& counts) = nullptr;
  // The tori side by side in one-word rows (at most maxLanes), all rows at
  // once: torus t from its own state (or its row keys at rowKeys + 2 * rows
  // * t) and thresholds, its counts to counts[t] and its draws to draws[t].
  void (*moveLanesByLcg)(const PlaneStepInput& in, const std::uint32_t* states,
                         const ClassThresholds* firstOfClass, PlaneStepCounts* counts,
                         std::uint64_t* draws) = nullptr;
  void (*moveLanesByCounter)(const PlaneStepInput& in, const std::uint32_t* rowKeys,
                             const ClassThresholds* firstOfClass, PlaneStepCounts* counts,
                             std::uint64_t* draws) = nullptr;
};

inline constexpr int maxLanes = 64;
