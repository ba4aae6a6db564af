/*
 * Packs equal-sized tori into shared row words, torus t starting at bit t * cols. The constructor
 * fills each torus alone in its own planes and shifts it into place; after that a sweep hands the
 * joint planes and the per-torus arrays to the stepper, which updates them in place. The readers
 * undo the packing by cutting one torus's columns out of each row word.
 */
#include "model/batched_lattices.h"

#include <cassert>

#include "model/initial_fill.h"

// 30 columns give 64 / 30 = 2 tori, and 33 or more give 1.
int BatchedLattices::capacity(int cols) { return cols >= 1 && cols <= 32 ? 64 / cols : 1; }

BatchedLattices::BatchedLattices(const std::vector<RunSettings>& settings, PlaneEngine engine)
    : cols_(settings.empty() ? 1 : settings.front().cols),
      shape_(PlaneShape::of(settings.empty() ? 1 : settings.front().rows,
                            cols_ * static_cast<int>(settings.size()))),
      planes_(shape_.wordCount(), 0),
      kind_(settings.empty() ? Generator::lcg : settings.front().generator),
      stepper_(engine) {
  assert(!settings.empty() && static_cast<int>(settings.size()) <= capacity(cols_) &&
         "a batch holds one to capacity(cols) tori");
  const PlaneShape own = PlaneShape::of(shape_.rows, cols_);
  std::vector<std::uint64_t> planes(own.wordCount(), 0);
  for (const RunSettings& torus : settings) {
    assert(torus.rows == shape_.rows && torus.cols == cols_ && torus.generator == kind_ &&
           torus.start == Start::random);
    generators_.emplace_back(torus.seed);
    counters_.emplace_back(torus.seed);
    classes_.push_back(DrawClasses::of(torus.density, torus.bias));
    departures_.emplace_back();
    // One buffer serves every torus in turn, so the previous torus's bits are cleared first.
    std::fill(planes.begin(), planes.end(), 0);
    if (kind_ == Generator::lcg) {
      draws_.push_back(fillPlanes(own, planes.data(), torus, classes_.back(), generators_.back()));
    } else {
      CounterStream stream(counters_.back());
      draws_.push_back(fillPlanes(own, planes.data(), torus, classes_.back(), stream));
    }
    // classes_ already includes this torus, so count() - 1 is its index: the second torus of 30
    // columns moves up by 30 bits. Pushing to classes_ after this point would shift every torus
    // wrongly.
    const int shift = cols_ * (count() - 1);
    for (std::size_t k = 0; k < planes.size(); ++k) planes_[k] |= planes[k] << shift;
  }
}

void BatchedLattices::sweep() {
  // Counted before the step, so the first sweep draws in phase 1.
  ++sweeps_;
  if (kind_ == Generator::lcg) {
    stepper_.stepLanes(shape_, cols_, planes_.data(), generators_.data(), classes_.data(),
                       departures_.data(), draws_.data());
  } else {
    stepper_.stepLanesByCounter(shape_, cols_, planes_.data(), counters_.data(), sweeps_,
                                classes_.data(), departures_.data(), draws_.data());
  }
}

bool BatchedLattices::drawsWrapped(int t) const {
  return kind_ == Generator::lcg && draws_[index(t)] > (std::uint64_t{1} << 31);
}

std::uint64_t BatchedLattices::own(int t, std::uint64_t word) const {
  // Shifting the joint mask right leaves `cols_` low ones: two tori of 30 columns have lastBits
  // 60, and 60 - 30 leaves 30 ones.
  return (word >> (t * cols_)) & (shape_.lastMask >> (shape_.lastBits - cols_));
}

int BatchedLattices::particleCount(int t, Species species) const {
  int count = 0;
  for (int i = 0; i < shape_.rows; ++i) {
    const std::uint64_t* row = planes_.data() + shape_.offset(i, 0);
    // With one word per plane, row[0] to row[3] are the four headings and row[4] is species B. A
    // particle has one heading, so their OR marks the occupied sites.
    const std::uint64_t occupied = own(t, row[0] | row[1] | row[2] | row[3]);
    const std::uint64_t b = own(t, row[4]);
    count += setBitCount(species == speciesA ? occupied & ~b : occupied & b);
  }
  return count;
}

// Each row becomes one word with the torus's columns moved down to bit 0, so its place in the
// batch no longer shows.
OccupancyBits BatchedLattices::occupancy(int t) const {
  OccupancyBits state = OccupancyBits::empty(shape_.rows, cols_);
  for (int i = 0; i < shape_.rows; ++i) {
    const std::uint64_t* row = planes_.data() + shape_.offset(i, 0);
    const auto word = static_cast<std::size_t>(i);
    state.occupied[word] = own(t, row[0] | row[1] | row[2] | row[3]);
    state.speciesB[word] = own(t, row[4]);
  }
  return state;
}
