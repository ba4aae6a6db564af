/*
 * Runs the lattice as packed bit planes: a constructor fills them, sweep or advance steps them in
 * place, and the readers decode sites or count whole words. The generator kind picks the path: the
 * LCG is consumed in sequence, while the counter generator derives a step's draws from its phase
 * number. Phase 0 belongs to the fill and later edits, so sweeps_ must stay in step with the
 * planes. draws_ adds up what the fill, edits and steps report.
 */
#include "model/compact_lattice.h"

#include <algorithm>
#include <cassert>

#include "model/initial_fill.h"
#include "model/state_edits.h"

CompactLattice::CompactLattice(const RunSettings& settings, PlaneEngine engine)
    : CompactLattice(settings, settings.seed, engine) {}

// stream_ is built from counter_, so counter_ must stay declared before it in the class.
CompactLattice::CompactLattice(const RunSettings& settings, std::uint64_t counterKey,
                               PlaneEngine engine)
    : shape_(PlaneShape::of(settings.rows, settings.cols)),
      planes_(shape_.wordCount(), 0),
      kind_(settings.generator),
      generator_(settings.seed),
      counter_(counterKey),
      stream_(counter_),
      classes_(DrawClasses::of(settings.density, settings.bias)),
      stepper_(engine) {
  assert(settings.rows >= 1 && settings.cols >= 1 && "a torus has at least one site");
  if (kind_ == Generator::lcg) {
    draws_ = firstState(settings, generator_);
  } else {
    draws_ = firstState(settings, stream_);
  }
}

// A template because the two generators are unrelated types that share just nextDraw().
template <class Draws>
std::uint64_t CompactLattice::firstState(const RunSettings& settings, Draws& draws) {
  switch (settings.start.shape) {
    case Start::Shape::jam:
      return fillCompactJam(shape_, planes_.data(), settings.density, classes_, draws);
    case Start::Shape::ring:
      return fillJamRing(shape_, planes_.data(), settings.density, classes_, draws);
    case Start::Shape::nucleus:
      assert(settings.start.nucleus >= 1 &&
             settings.start.nucleus <=
                 largestNucleus(settings.rows, settings.cols, settings.density) &&
             "a nucleus fits its torus's particles");
      return fillNucleus(shape_, planes_.data(), settings.density, settings.start.nucleus, classes_,
                         draws);
    case Start::Shape::random:
      break;
  }
  return fillPlanes(shape_, planes_.data(), settings, classes_, draws);
}

void CompactLattice::changeParticles(std::int64_t a, std::int64_t b) {
  // The leading :: is needed, since the member of the same name hides the free function.
  draws_ += kind_ == Generator::lcg
                ? ::changeParticles(shape_, planes_.data(), a, b, classes_, generator_)
                : ::changeParticles(shape_, planes_.data(), a, b, classes_, stream_);
}

CompactLattice::CompactLattice(int rows, int cols, double density, std::uint32_t seed,
                               double directionBias)
    : CompactLattice(RunSettings{rows, cols, density, directionBias, seed}) {}

void CompactLattice::sweep() {
  // Incremented before stepping, so the first sweep uses phase 1 and never reuses the fill's phase
  // 0.
  ++sweeps_;
  if (kind_ == Generator::lcg) {
    draws_ +=
        stepper_.step(shape_, planes_.data(), planes_.data(), generator_, classes_, departures_);
  } else {
    draws_ += stepper_.stepByCounter(shape_, planes_.data(), planes_.data(), counter_, sweeps_,
                                     classes_, departures_);
  }
}

// eachStep, where given, needs room for `steps` entries. With zero steps nothing changes,
// departures_ included.
void CompactLattice::advance(std::int64_t steps, StepCounts* eachStep) {
  if (kind_ == Generator::lcg) {
    for (std::int64_t s = 0; s < steps; ++s) {
      sweep();
      if (eachStep != nullptr) eachStep[s] = departures_.counts();
    }
    return;
  }
  // 64 steps at a call, a multiple of the steps at a hand-off the stepper
  // chooses, so that their tallies need no allocation.
  constexpr std::int64_t stepsPerCall = 64;
  MoveTally tallies[stepsPerCall];
  // For 150 steps the calls take 64, 64 and 22. Each starts at phase sweeps_ + 1, so sweeps_ must
  // grow by count before the next call.
  for (std::int64_t done = 0; done < steps;) {
    const std::int64_t count = std::min(stepsPerCall, steps - done);
    draws_ += stepper_.advanceByCounter(shape_, planes_.data(), counter_, sweeps_ + 1, count,
                                        classes_, tallies);
    sweeps_ += static_cast<std::uint64_t>(count);
    if (eachStep != nullptr) {
      for (std::int64_t s = 0; s < count; ++s) eachStep[done + s] = tallies[s].counts();
    }
    departures_ = tallies[count - 1];
    done += count;
  }
}

void CompactLattice::restartFrom(const std::vector<std::uint64_t>& planes,
                                 std::uint64_t counterKey) {
  assert(planes.size() == planes_.size() && kind_ == Generator::counter);
  planes_ = planes;
  counter_ = CounterGenerator(counterKey);
  // Rebuilt after counter_, so later particle changes draw from the start of the new key's phase
  // 0.
  stream_ = CounterStream(counter_);
  sweeps_ = 0;
  draws_ = 0;
  departures_ = MoveTally();
}

// The counter key is not in a snapshot, so `kept` must date from after the latest restartFrom;
// otherwise later steps would draw under another key.
void CompactLattice::restore(const Snapshot& kept) {
  assert(kept.planes.size() == planes_.size() && "a snapshot of this torus");
  planes_ = kept.planes;
  generator_ = kept.generator;
  stream_ = kept.stream;
  departures_ = kept.departures;
  sweeps_ = kept.sweeps;
  draws_ = kept.draws;
}

bool CompactLattice::drawsWrapped() const {
  // Exactly 2^31 draws use each state of the period once; the next draw is the first repeat.
  return kind_ == Generator::lcg && draws_ > (std::uint64_t{1} << 31);
}

bool CompactLattice::bitAt(int i, int j, int plane) const {
  assert(i >= 0 && i < shape_.rows && j >= 0 && j < shape_.cols);
  // Column 70, for example, is bit 6 of word 1 in the row's plane.
  const std::uint64_t word = planes_[shape_.offset(i, plane) + static_cast<std::size_t>(j / 64)];
  return ((word >> (j % 64)) & 1u) != 0;
}

bool CompactLattice::isOccupied(int i, int j) const {
  return bitAt(i, j, planeNorth) || bitAt(i, j, planeEast) || bitAt(i, j, planeSouth) ||
         bitAt(i, j, planeWest);
}

Species CompactLattice::species(int i, int j) const {
  return bitAt(i, j, planeB) ? speciesB : speciesA;
}

Direction CompactLattice::direction(int i, int j) const {
  // Direction codes double as plane indices here, so their numbering must match the plane order.
  // An empty site yields north.
  for (Direction d = north; d <= west; ++d) {
    if (bitAt(i, j, d)) return d;
  }
  return north;
}

// Whole words are counted, so bits past the last column must be zero in the direction planes.
int CompactLattice::particleCount(Species species) const {
  int count = 0;
  const auto words = static_cast<std::size_t>(shape_.words);
  for (int i = 0; i < shape_.rows; ++i) {
    const std::uint64_t* row = planes_.data() + shape_.offset(i, 0);
    for (std::size_t w = 0; w < words; ++w) {
      // A row stores its planes one after another, `words` words each: with two words, w = 1 reads
      // words 1, 3, 5 and 7 for the directions and 9 for species B.
      const std::uint64_t occupied =
          row[w] | row[words + w] | row[2 * words + w] | row[3 * words + w];
      const std::uint64_t b = row[4 * words + w];
      count += setBitCount(species == speciesA ? occupied & ~b : occupied & b);
    }
  }
  return count;
}

OccupancyBits CompactLattice::occupancy() const {
  OccupancyBits state = OccupancyBits::empty(shape_.rows, shape_.cols);
  const auto words = static_cast<std::size_t>(shape_.words);
  for (int i = 0; i < shape_.rows; ++i) {
    const std::uint64_t* row = planes_.data() + shape_.offset(i, 0);
    for (std::size_t w = 0; w < words; ++w) {
      // The result has one plane per array, so rows are `words` apart: row 3, w = 1 with two words
      // per row is word 7.
      const std::size_t word = static_cast<std::size_t>(i) * words + w;
      state.occupied[word] = row[w] | row[words + w] | row[2 * words + w] | row[3 * words + w];
      state.speciesB[word] = row[4 * words + w];
    }
  }
  return state;
}
