#pragma once

#include <cstdint>

#include "model/draw_classes.h"
#include "model/random_source.h"

// Outcomes of Cell::rule.
inline constexpr int targetOccupied = 1;
inline constexpr int targetContended = 2;
inline constexpr int particleLeaves = 3;
inline constexpr int particleArrives = 4;
inline constexpr int siteStaysEmpty = 5;

// One site of the torus: at most one particle, with its species and the
// direction of its next hop, plus the change the first sweep phase decided.
class Cell {
 public:
  Cell() = default;
  static Cell particle(Species species, Direction direction);

  // The fill and direction draws, each taking one draw from `source`.
  void randomFill(RandomSource& source, const DrawClasses& classes);
  void drawDirection(RandomSource& source, const DrawClasses& classes);

  bool isOccupied() const { return occupied_; }
  Species species() const { return species_; }
  Direction direction() const { return direction_; }
  bool hasPendingChange() const { return pending_; }

  bool headsNorth() const { return direction_ == north; }
  bool headsEast() const { return direction_ == east; }
  bool headsSouth() const { return direction_ == south; }
  bool headsWest() const { return direction_ == west; }

  // Whether the named neighbour of site (i, j) holds a particle heading into
  // it; they read the global lattice, not this cell.
  bool arrivesFromNextRow(int i, int j) const;
  bool arrivesFromNextColumn(int i, int j) const;
  bool arrivesFromPreviousRow(int i, int j) const;
  bool arrivesFromPreviousColumn(int i, int j) const;
  // Number of particles heading into site (i, j), 0 to 4.
  int siAffacciano(int i, int j) const;

  // Decides this cell's change for the coming step; (i, j) is its own site.
  int rule(int i, int j);
  // Applies the pending change, then draws a direction if occupied.
  void commit(RandomSource& source, const DrawClasses& classes);
  // A step decided elsewhere, leaving every field as rule() and commit()
  // would: the particle leaves, or one of `arriving` arrives (its direction
  // set apart), or a particle draws `drawn`.
  void moveOut();
  void moveIn(Species arriving);
  void setDirection(Direction drawn) { direction_ = drawn; }

  friend bool operator==(const Cell& a, const Cell& b) {
    return a.occupied_ == b.occupied_ && a.species_ == b.species_ && a.direction_ == b.direction_ &&
           a.pending_ == b.pending_ && a.nextOccupied_ == b.nextOccupied_ &&
           a.nextSpecies_ == b.nextSpecies_;
  }

 private:
  // Every field has a value, so reading an empty cell's species or direction
  // is defined even where nothing depends on it.
  bool occupied_ = false;
  Species species_ = speciesA;
  Direction direction_ = north;
  bool pending_ = false;
  bool nextOccupied_ = false;
  Species nextSpecies_ = speciesA;
};

inline Cell Cell::particle(Species species, Direction direction) {
  Cell cell;
  cell.occupied_ = true;
  cell.species_ = species;
  cell.direction_ = direction;
  return cell;
}

inline void Cell::randomFill(RandomSource& source, const DrawClasses& classes) {
  const std::uint32_t r = source.nextDraw();
  if (r < classes.firstFillB) {
    occupied_ = true;
    species_ = speciesA;
  } else if (r < classes.firstEmpty) {
    occupied_ = true;
    species_ = speciesB;
  } else {
    occupied_ = false;
  }
}

inline void Cell::drawDirection(RandomSource& source, const DrawClasses& classes) {
  direction_ = classes.directionFor(species_, source.nextDraw());
}

inline void Cell::commit(RandomSource& source, const DrawClasses& classes) {
  if (pending_) {
    occupied_ = nextOccupied_;
    species_ = nextSpecies_;
    pending_ = false;
  }
  if (occupied_) drawDirection(source, classes);
}

// The leaving particle's rule leaves nextSpecies as it was, and the commit
// copies it: an emptied cell's species is whatever arrived there last.
inline void Cell::moveOut() {
  nextOccupied_ = false;
  occupied_ = false;
  species_ = nextSpecies_;
}

inline void Cell::moveIn(Species arriving) {
  nextOccupied_ = true;
  nextSpecies_ = arriving;
  occupied_ = true;
  species_ = arriving;
}
