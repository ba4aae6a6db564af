#include "model/compact_lattice.h"

#include <cassert>

#include "model/cell.h"

CompactLattice::CompactLattice(int rows, int cols, double density, std::uint32_t seed,
                               double directionBias)
    : shape_(PlaneShape::of(rows, cols)),
      planes_(shape_.wordCount(), 0),
      generator_(seed),
      classes_(DrawClasses::of(density, directionBias)) {
  assert(rows >= 1 && cols >= 1 && "a torus has at least one site");
  // The draws of Lattice's fill: a fresh cell per site, fill then direction.
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      Cell cell;
      cell.randomFill(generator_, classes_);
      cell.drawDirection(generator_, classes_);
      if (cell.isOccupied())
        setSite(shape_, planes_.data(), i, j, cell.species(), cell.direction());
    }
  }
}

void CompactLattice::sweep() {
  stepPlanes(shape_, planes_.data(), planes_.data(), generator_, classes_, departures_);
}

bool CompactLattice::bitAt(int i, int j, int plane) const {
  assert(i >= 0 && i < shape_.rows && j >= 0 && j < shape_.cols);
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
  for (Direction d = north; d <= west; ++d) {
    if (bitAt(i, j, d)) return d;
  }
  return north;
}

int CompactLattice::particleCount(Species species) const {
  int count = 0;
  const auto words = static_cast<std::size_t>(shape_.words);
  for (int i = 0; i < shape_.rows; ++i) {
    const std::uint64_t* row = planes_.data() + shape_.offset(i, 0);
    for (std::size_t w = 0; w < words; ++w) {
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
      const std::size_t word = static_cast<std::size_t>(i) * words + w;
      state.occupied[word] = row[w] | row[words + w] | row[2 * words + w] | row[3 * words + w];
      state.speciesB[word] = row[4 * words + w];
    }
  }
  return state;
}
