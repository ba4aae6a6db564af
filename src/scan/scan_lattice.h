#pragma once

#include <cstddef>
#include <cstdint>

#include "model/compact_lattice.h"

// The engine the scan steps its runs with, in one place: construction from
// RunSettings, sweep(), departures() of the last sweep, particleCount,
// occupancy() for the samples, drawsWrapped(), and changeParticles for a
// ramp. Small tori go side by side through BatchedLattices instead.
using ScanLattice = CompactLattice;

struct SpeciesCounts {
  std::int64_t a = 0;
  std::int64_t b = 0;
};
