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
      const auto plane = [words, w](const std::uint64_t* planes, int p) {
        return planes[static_cast<std::size_t>(p) * words + w];
      };
      const std::uint64_t wasOccupied = plane(before, planeN) | plane(before, planeE) |
                                        plane(before, planeS) | plane(before, planeO);
      const std::uint64_t occupied =
          plane(after, planeN) | plane(after, planeE) | plane(after, planeS) | plane(after, planeO);
      // Direction codes bit by bit: E and O have bit 0, S and O bit 1.
      const std::uint64_t low = plane(after, planeE) | plane(after, planeO);
      const std::uint64_t high = plane(after, planeS) | plane(after, planeO);
      const std::uint64_t turned = ((plane(before, planeE) | plane(before, planeO)) ^ low) |
                                   ((plane(before, planeS) | plane(before, planeO)) ^ high);
      const std::uint64_t holdsB = plane(after, planeB);
      Cell* cell = row + 64 * w;
      const auto code = [low, high](int bit) {
        return static_cast<Direction>(((low >> bit) & 1u) | (((high >> bit) & 1u) << 1));
      };
      for (std::uint64_t left = wasOccupied & ~occupied; left != 0; left &= left - 1) {
        cell[lowestSetBit(left)].moveOut();
      }
      for (std::uint64_t came = occupied & ~wasOccupied; came != 0; came &= came - 1) {
        const int bit = lowestSetBit(came);
        cell[bit].moveIn(static_cast<Species>((holdsB >> bit) & 1u), code(bit));
      }
      for (std::uint64_t stayed = occupied & wasOccupied & turned; stayed != 0;
           stayed &= stayed - 1) {
        const int bit = lowestSetBit(stayed);
        cell[bit].setDirection(code(bit));
      }
    }
  }
}
