#pragma once

#include <cstdint>

#include "model/model_constants.h"
#include "model/random_source.h"

using Species = std::int32_t;  // 0 is A, any other value is B
// 0 N (row + 1), 1 E (column + 1), 2 S (row - 1), 3 W (column - 1; the report's O).
using Direction = std::int32_t;

inline constexpr Species speciesA = 0;
inline constexpr Species speciesB = 1;
inline constexpr Direction north = 0;
inline constexpr Direction east = 1;
inline constexpr Direction south = 2;
inline constexpr Direction west = 3;

// The classes of the fill and direction draws, as first integer draws of each
// class. A deviate held as a float is compared with thresholds computed in
// double precision from the density and the bias; on the integer draw that is
// one comparison per threshold, exact inside float rounding gaps.
struct DrawClasses {
  // Fill: A below firstFillB, B below firstEmpty, empty from there.
  std::uint32_t firstFillB = 0;
  std::uint32_t firstEmpty = 0;
  // Direction, per species (0 A, 1 B): the draw's class is the number of
  // these it reaches, 0 to 3, and codeByClass names its code.
  std::uint32_t firstOfClass[2][3] = {};

  static constexpr Direction codeByClass[4] = {east, north, west, south};

  static constexpr DrawClasses of(double density, double directionBias) {
    DrawClasses classes;
    classes.firstFillB = firstDrawNotBelow(split * density);
    classes.firstEmpty = firstDrawNotBelow(density);
    classes.firstOfClass[0][0] = firstDrawNotBelow(split * directionBias);
    classes.firstOfClass[0][1] = firstDrawNotBelow(directionBias);
    classes.firstOfClass[0][2] = firstDrawNotBelow((1 - directionBias) * split + directionBias);
    classes.firstOfClass[1][0] = firstDrawNotBelow((1 - directionBias) * split);
    classes.firstOfClass[1][1] = firstDrawNotBelow(1 - directionBias);
    classes.firstOfClass[1][2] = firstDrawNotBelow((1 - directionBias) + split * directionBias);
    return classes;
  }

  Direction directionFor(Species species, std::uint32_t r) const {
    const std::uint32_t* first = firstOfClass[species == speciesA ? 0 : 1];
    return codeByClass[int{r >= first[0]} + int{r >= first[1]} + int{r >= first[2]}];
  }
};
