#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/cell.h"
#include "model/counter_generator.h"
#include "model/draw_classes.h"
#include "model/move_tally.h"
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

// The two ways of stepping the planes: plain C++ that is exact on every
// target, and one that uses AVX2 and BMI2 where the processor has them.
enum class PlaneEngine { portable, fast };

// Whether this build and processor can use `engine`.
bool planeEngineAvailable(PlaneEngine engine);
// The engine the lattices use: the fast one where available and worth it,
// unless NELVAR_PORTABLE is set in the environment to anything but 0.
PlaneEngine chosenPlaneEngine();

// One synchronous step of the planes `from`, into `to` (which may be the
// same words): the departures by species and direction go to `departures`,
// and the new directions take one draw from `generator` per particle, in
// row-major order, classified by `classes`. Returns the draws taken.
std::uint64_t stepPlanes(const PlaneShape& shape, const std::uint64_t* from, std::uint64_t* to,
                         RandomSource& generator, const DrawClasses& classes, MoveTally& departures,
                         PlaneEngine engine = chosenPlaneEngine());
// The same step with the counter generator: the particle at (i, j) takes
// the draw of (i, j) in `phase`, whatever the other sites hold.
std::uint64_t stepPlanesByCounter(const PlaneShape& shape, const std::uint64_t* from,
                                  std::uint64_t* to, const CounterGenerator& generator,
                                  std::uint64_t phase, const DrawClasses& classes,
                                  MoveTally& departures, PlaneEngine engine = chosenPlaneEngine());

// Several tori of one size stepped at once, side by side in one-word rows:
// `shape` is PlaneShape::of(rows, lanes * laneBits) and torus t holds the
// columns from t * laneBits of every row. Torus t draws from generators[t]
// with classes[t], exactly as stepPlanes (or stepPlanesByCounter) steps it
// alone; its departures go to departures[t] and its draws are added to
// draws[t]. At most 64 tori.
void stepLanes(const PlaneShape& shape, int laneBits, std::uint64_t* planes,
               RandomSource* generators, const DrawClasses* classes, MoveTally* departures,
               std::uint64_t* draws, PlaneEngine engine = chosenPlaneEngine());
void stepLanesByCounter(const PlaneShape& shape, int laneBits, std::uint64_t* planes,
                        const CounterGenerator* generators, std::uint64_t phase,
                        const DrawClasses* classes, MoveTally* departures, std::uint64_t* draws,
                        PlaneEngine engine = chosenPlaneEngine());

// Sets the bits of one site. The planes must be clear at the site.
inline void setSite(const PlaneShape& shape, std::uint64_t* planes, int row, int col,
                    Species species, Direction direction) {
  const std::size_t word = static_cast<std::size_t>(col / 64);
  const std::uint64_t bit = std::uint64_t{1} << (col % 64);
  planes[shape.offset(row, direction & 3) + word] |= bit;
  if (species != speciesA) planes[shape.offset(row, planeB) + word] |= bit;
}
