#pragma once

#include <cstdint>

#include "model/bit_planes.h"
#include "model/counter_generator.h"
#include "model/draw_classes.h"
#include "model/random_source.h"
#include "model/run_settings.h"

// The first state of a run, into clear planes, site by site in row-major
// order; returns the number of draws taken.
//
// Bernoulli, nelvar's fill: one draw classifies the site as A, B or empty,
// then one draw gives its direction (taken for an empty site too).
//
// Canonical: exactly round(density * sites / 2) particles of each species
// (B takes what is left when they would not fit). Each site in turn, with m
// sites, a particles of A and b of B still to place, takes a whole number x
// below m, uniform by rejection from three draws (45 bits), and holds A when
// x < a, B when x < a + b, else stays empty: every arrangement of the counts
// is equally likely. Then one draw gives its direction, as in Bernoulli.
std::uint64_t fillPlanes(const PlaneShape& shape, std::uint64_t* planes,
                         const RunSettings& settings, const DrawClasses& classes,
                         RandomSource& draws);
std::uint64_t fillPlanes(const PlaneShape& shape, std::uint64_t* planes,
                         const RunSettings& settings, const DrawClasses& classes,
                         CounterStream& draws);

// The particles of each species a canonical fill places.
struct CanonicalCounts {
  std::int64_t a = 0;
  std::int64_t b = 0;
};
CanonicalCounts canonicalCounts(int rows, int cols, double density);
