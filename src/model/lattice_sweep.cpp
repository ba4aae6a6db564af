// The synchronous step: every cell decides from the untouched state, then
// every cell commits its change.

#include <cassert>
#include <iostream>
#include <utility>

#include "model/exclusion_rule.h"
#include "model/lattice.h"
#include "model/report_format.h"
#include "model/report_line.h"

// Both paths leave the step's departures in departures_. The traced path gets them through the
// global tally, which it clears first because the rule adds to what is already there; the other
// path leaves that tally alone.
void Lattice::sweep() {
  if (trace) {
    tally.reset();
    decideByRule();
    departures_ = tally;
    commitAll();
    return;
  }
  // The planes are stale after construction, after a call of the non-const at() and after
  // commitAll. The stepper reads only planes, so without the rebuild it would step a state that
  // the cells no longer hold.
  if (!planesCurrent_) rebuildPlanes();
  steppedPlanes_.resize(planes_.size());
  stepper_.step(shape_, planes_.data(), steppedPlanes_.data(), generator_, classes_, departures_);
  writeBackChanges();
  // Comes after the write-back, which compares the old planes with the new ones. The swap then
  // makes the new state current without a copy, and planesCurrent_ stays true.
  std::swap(planes_, steppedPlanes_);
}

// Goes through the non-const at(), so the planes count as stale from the first cell on.
void Lattice::decideByRule() {
  assert(this == &lattice && "the rule reads the global lattice");
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const int code = at(i, j).rule(i, j);
      if (trace) {
        ReportLine line;
        line.text(rulePrefix).number(i).number(j).text("regola ").number(code).end();
      }
    }
  }
}

void Lattice::commitAll() {
  planesCurrent_ = false;
  for (auto& row : cells) {
    for (auto& cell : row) cell.commit(generator_, classes_);
  }
}

void Lattice::rebuildPlanes() {
  shape_ = PlaneShape::of(rows, cols);
  // Starts from all zeros because only occupied sites are set below: a site without a bit in any
  // of the four direction planes reads as empty.
  planes_.assign(shape_.wordCount(), 0);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const Cell& cell = cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      if (cell.isOccupied())
        setSite(shape_, planes_.data(), i, j, cell.species(), cell.direction());
    }
  }
  planesCurrent_ = true;
}

void Lattice::writeBackChanges() {
  // Three loops per word, each over the sites it changes: the end of every
  // loop is a mispredicted branch, so the directions share one.
  const auto words = static_cast<std::size_t>(shape_.words);
  for (int i = 0; i < rows; ++i) {
    Cell* row = cells[static_cast<std::size_t>(i)].data();
    for (std::size_t w = 0; w < words; ++w) {
      const auto plane = [this, i, w](const std::vector<std::uint64_t>& planes, int p) {
        return planes[shape_.offset(i, p) + w];
      };
      const std::uint64_t wasOccupied = plane(planes_, planeNorth) | plane(planes_, planeEast) |
                                        plane(planes_, planeSouth) | plane(planes_, planeWest);
      const std::uint64_t occupied =
          plane(steppedPlanes_, planeNorth) | plane(steppedPlanes_, planeEast) |
          plane(steppedPlanes_, planeSouth) | plane(steppedPlanes_, planeWest);
      // Direction codes bit by bit: E and W have bit 0, S and W bit 1.
      const std::uint64_t low = plane(steppedPlanes_, planeEast) | plane(steppedPlanes_, planeWest);
      const std::uint64_t high =
          plane(steppedPlanes_, planeSouth) | plane(steppedPlanes_, planeWest);
      // An empty site has code 0, the same as north, so a particle that left facing east also
      // shows up here. The mask therefore counts only together with `occupied`.
      const std::uint64_t turned =
          ((plane(planes_, planeEast) | plane(planes_, planeWest)) ^ low) |
          ((plane(planes_, planeSouth) | plane(planes_, planeWest)) ^ high);
      const std::uint64_t holdsB = plane(steppedPlanes_, planeB);
      Cell* const cell = row + 64 * w;
      // Each pass clears the lowest set bit, so a loop runs once per changed site: 0b10100 visits
      // sites 2 and 4 and stops.
      for (std::uint64_t left = wasOccupied & ~occupied; left != 0; left &= left - 1) {
        cell[lowestSetBit(left)].moveOut();
      }
      const std::uint64_t came = occupied & ~wasOccupied;
      for (std::uint64_t bits = came; bits != 0; bits &= bits - 1) {
        const int bit = lowestSetBit(bits);
        cell[bit].moveIn(static_cast<Species>((holdsB >> bit) & 1u));
      }
      // Arrivals and the particles that turned take their new direction.
      for (std::uint64_t bits = came | (occupied & turned); bits != 0; bits &= bits - 1) {
        // Puts the code together from its two bits: west has both, 1 | (1 << 1) = 3.
        const int bit = lowestSetBit(bits);
        cell[bit].setDirection(
            static_cast<Direction>(((low >> bit) & 1u) | (((high >> bit) & 1u) << 1)));
      }
    }
  }
}
