#pragma once

#include <cstdint>

#include "branch_free.h"
#include "model_constants.h"
#include "random_source.h"

using Species = std::int32_t;    // 0 is A, any other value is B
using Direction = std::int32_t;  // 0 N (row + 1), 1 E (column + 1), 2 S (row - 1), 3 O (column - 1)

inline constexpr Species speciesA = 0;
inline constexpr Species speciesB = 1;
inline constexpr Direction north = 0;
inline constexpr Direction east = 1;
inline constexpr Direction south = 2;
inline constexpr Direction west = 3;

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

  void randomFill(double density);
  void drawDirection();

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
  // Records a change decided elsewhere, with the same fields as rule(): an
  // occupied cell's particle leaves, an empty cell takes one of `arriving`.
  void markChange(Species arriving);
  // Applies the pending change, then draws a direction if occupied.
  void commit();
  // The first half of commit(), for sweeps that draw separately.
  void applyChange();
  void glyph() const;

  static Direction directionForDraw(Species species, std::uint32_t r);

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

inline void Cell::randomFill(double density) {
  const float x = uniformDeviate();
  if (x < split * density) {
    occupied_ = true;
    species_ = speciesA;
  } else if (x < density) {
    occupied_ = true;
    species_ = speciesB;
  } else {
    occupied_ = false;
  }
}

// Draw thresholds of each species, in the order they are tested.
namespace direction_draw {
inline constexpr std::uint32_t firstA[3] = {firstDrawNotBelow(split * bias),
                                            firstDrawNotBelow(bias),
                                            firstDrawNotBelow((1 - bias) * split + bias)};
inline constexpr std::uint32_t firstB[3] = {firstDrawNotBelow((1 - bias) * split),
                                            firstDrawNotBelow(1 - bias),
                                            firstDrawNotBelow((1 - bias) + split * bias)};
inline constexpr const std::uint32_t* firstBySpecies[2] = {firstA, firstB};
// Code drawn by the number of thresholds the draw reaches.
inline constexpr Direction codeByClass[4] = {east, north, west, south};
}  // namespace direction_draw

inline Direction Cell::directionForDraw(Species species, std::uint32_t r) {
  using namespace direction_draw;
  const std::uint32_t* first = firstBySpecies[species == speciesA ? 0 : 1];
  const int drawClass = int{r >= first[0]} + int{r >= first[1]} + int{r >= first[2]};
  return codeByClass[drawClass];
}

inline void Cell::drawDirection() { direction_ = directionForDraw(species_, nextDraw()); }

inline void Cell::markChange(Species arriving) {
  pending_ = true;
  nextOccupied_ = !occupied_;
  nextSpecies_ = choose(occupied_, nextSpecies_, arriving);
}

inline void Cell::applyChange() {
  // A plain branch: the fast sweep applies changes only where there are some.
  if (pending_) {
    occupied_ = nextOccupied_;
    species_ = nextSpecies_;
    pending_ = false;
  }
}

inline void Cell::commit() {
  applyChange();
  if (occupied_) drawDirection();
}
