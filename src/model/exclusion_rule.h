/*
 * A particle examines the site it heads for, and an empty site examines who heads for it; both
 * count arrivals with the same function, so the two ends of a move agree. That holds only while no
 * cell commits before all are decided, which is why the outcome goes into the pending fields and
 * the tally, not the current state.
 */
#pragma once

// The exclusion rule: how a cell decides its change from its neighbours on the
// global lattice. Inline so that the sweep compiles it in place.

#include "model/cell.h"
#include "model/lattice.h"
#include "model/report_format.h"
#include "model/report_line.h"

inline bool Cell::arrivesFromNextRow(int i, int j) const {
  const Cell& source = lattice.at(i + 1, j);
  return source.occupied_ && source.headsSouth();
}

inline bool Cell::arrivesFromNextColumn(int i, int j) const {
  const Cell& source = lattice.at(i, j + 1);
  return source.occupied_ && source.headsWest();
}

inline bool Cell::arrivesFromPreviousRow(int i, int j) const {
  const Cell& source = lattice.at(i - 1, j);
  return source.occupied_ && source.headsNorth();
}

inline bool Cell::arrivesFromPreviousColumn(int i, int j) const {
  const Cell& source = lattice.at(i, j - 1);
  return source.occupied_ && source.headsEast();
}

inline int Cell::siAffacciano(int i, int j) const {
  const int n = int{arrivesFromNextRow(i, j)} + int{arrivesFromNextColumn(i, j)} +
                int{arrivesFromPreviousRow(i, j)} + int{arrivesFromPreviousColumn(i, j)};
  // With trace on, a contended empty site is reported once per asker: two particles heading for it
  // give three lines, the third from the site's own rule.
  if (n > 0 && trace) {
    ReportLine line;
    line.end();
    line.text(arrivalsPrefix).number(i).text(", ").number(j).text(", ").number(n).text(") ").end();
  }
  return n;
}

inline int Cell::rule(int i, int j) {
  if (occupied_) {
    int ti = i;
    int tj = j;
    switch (direction_) {
      case north:
        ti = i + 1;
        break;
      case east:
        tj = j + 1;
        break;
      case south:
        ti = i - 1;
        break;
      default:
        tj = j - 1;
        break;
    }
    // Reads the current state, so a particle waits even if its target's occupant leaves in this
    // same step.
    if (lattice.at(ti, tj).occupied_) return targetOccupied;
    // The count includes this particle, so 1 means it is alone; from 2 up, none of the contenders
    // moves.
    if (siAffacciano(ti, tj) > 1) return targetContended;
    nextOccupied_ = false;
    pending_ = true;
    tally.record(species_, direction_);
    return particleLeaves;
  }
  if (siAffacciano(i, j) != 1) return siteStaysEmpty;
  const Cell* source = nullptr;
  if (arrivesFromNextRow(i, j)) {
    source = &lattice.at(i + 1, j);
  } else if (arrivesFromNextColumn(i, j)) {
    source = &lattice.at(i, j + 1);
  } else if (arrivesFromPreviousRow(i, j)) {
    source = &lattice.at(i - 1, j);
  } else {
    // Exactly one neighbour arrives, so after three misses it must be this one.
    source = &lattice.at(i, j - 1);
  }
  nextOccupied_ = true;
  nextSpecies_ = source->species_;
  pending_ = true;
  return particleArrives;
}
