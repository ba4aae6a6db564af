// The synchronous step: every cell decides from the untouched state, then
// every cell commits its change.

#include <cassert>
#include <iostream>
#include <utility>

#include "exclusion_rule.h"
#include "lattice.h"
#include "report_line.h"

void Lattice::sweep() {
  if (trace) {
    tally.reset();
    decideByRule();
    departures_ = tally;
    commitAll();
    return;
  }
  if (!planesCurrent_) rebuildPlanes();
  steppedPlanes_.resize(planes_.size());
  stepPlanes(shape_, planes_.data(), steppedPlanes_.data(), generator_, classes_, departures_);
  writeBackChanges();
  std::swap(planes_, steppedPlanes_);
}

void Lattice::decideByRule() {
  assert(this == &lattice && "the rule reads the global lattice");
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const int code = at(i, j).rule(i, j);
      if (trace) {
        ReportLine line;
        line.text("posizione ").number(i).number(j).text("regola ").number(code).end();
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
  const auto words = static_cast<std::size_t>(shape_.words);
  for (int i = 0; i < rows; ++i) {
    Cell* row = cells[static_cast<std::size_t>(i)].data();
    const std::uint64_t* before = planes_.data() + shape_.offset(i, 0);
    const std::uint64_t* after = steppedPlanes_.data() + shape_.offset(i, 0);
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t was[4] = {before[w], before[words + w], before[2 * words + w],
                                    before[3 * words + w]};
      const std::uint64_t now[4] = {after[w], after[words + w], after[2 * words + w],
                                    after[3 * words + w]};
      const std::uint64_t wasOccupied = was[0] | was[1] | was[2] | was[3];
      const std::uint64_t occupied = now[0] | now[1] | now[2] | now[3];
      const std::uint64_t holdsB = after[4 * words + w];
      Cell* const cell = row + 64 * w;
      for (std::uint64_t left = wasOccupied & ~occupied; left != 0; left &= left - 1) {
        cell[lowestSetBit(left)].moveOut();
      }
      const std::uint64_t came = occupied & ~wasOccupied;
      for (std::uint64_t bits = came & ~holdsB; bits != 0; bits &= bits - 1) {
        cell[lowestSetBit(bits)].moveIn(speciesA);
      }
      for (std::uint64_t bits = came & holdsB; bits != 0; bits &= bits - 1) {
        cell[lowestSetBit(bits)].moveIn(speciesB);
      }
      // A site's direction is written when it did not have it before: every
      // arrival and every particle that turned. One loop per direction, so
      // that no code is worked out bit by bit.
      for (Direction d = north; d <= west; ++d) {
        for (std::uint64_t bits = now[d] & ~was[d]; bits != 0; bits &= bits - 1) {
          cell[lowestSetBit(bits)].setDirection(d);
        }
      }
    }
  }
}
