#pragma once

#include <cstddef>
#include <cstdint>

#include "lattice.h"

// The engine the scan steps its runs with, in one place. Whatever stands
// here needs only: construction from (rows, cols, density, seed, bias),
// sweep(), departures() of the last sweep, rowCount() and colCount().
using ScanLattice = Lattice;

// About what one lattice of the engine above holds per site, with its sweep's
// work space, to refuse a scan that cannot fit in memory before it starts.
inline constexpr std::size_t scanBytesPerSite = 64;

struct SpeciesCounts {
  std::int64_t a = 0;
  std::int64_t b = 0;
};

// The particles of each species that a lattice seeded with `seed` starts
// with (and keeps: hops never change a species). Replays the fill's draws,
// two per site, fill first, so that it needs nothing from the engine.
SpeciesCounts initialSpeciesCounts(int rows, int cols, double density, std::uint32_t seed,
                                   double directionBias);
