#pragma once

#include <cstdint>

#include "model/bit_planes.h"
#include "model/counter_generator.h"
#include "model/draw_classes.h"
#include "model/random_source.h"

// States other than a random fill, for the jammed branch of the model: a
// band that is already a jam, and a state whose particle counts change, so
// that a run can continue from another density's final state. Each takes
// its draws from the run's own generator, so a run stays replayable; each
// returns the number of draws it took.

// A compact jam like those that form, and the rest of the particles as a
// gas, into clear planes: exactly round(density * sites / 2) particles of
// each species, as the canonical fill. The gas holds g = round(sqrt(sites) /
// 2) of each species (all of a species that has fewer), about the gas a
// steady jam leaves; the jam the rest. The first draw r places the jam's
// centre (i0, j0) at row-major site r * sites / 32768. Each site (i, j) is
// seen from it as (di, dj), its shortest offsets on the torus (from -floor(n
// / 2) to n - 1 - floor(n / 2) on a side of n sites), u = di + dj along the
// drive and v = di - dj across it; the jam is the sites of smallest
// (3u)^2 + v^2 (ties: smaller u, then row-major), an ellipse three times
// longer across the drive than along it, with a tip at each end. Its sites
// by (u, v, row-major) hold A first, upstream, then B, downstream. Then every
// site in row-major order takes one draw for its direction, as in the fills,
// an empty site too, and the gas is added as changeParticles adds
// particles: 1 + sites draws, and those of the gas.
std::uint64_t fillCompactJam(const PlaneShape& shape, std::uint64_t* planes, double density,
                             const DrawClasses& classes, RandomSource& draws);
std::uint64_t fillCompactJam(const PlaneShape& shape, std::uint64_t* planes, double density,
                             const DrawClasses& classes, CounterStream& draws);

// A nucleus: the compact jam's shape (its aspect on this torus at this
// density) scaled to a seed of `particles` particles, ceil(particles / 2) of
// A upstream and the rest B, and the canonical counts' other particles as a
// gas; draws as fillCompactJam's. A nucleus of the jam's own particles is
// the jam. The seed must fit (largestNucleus).
std::uint64_t fillNucleus(const PlaneShape& shape, std::uint64_t* planes, double density,
                          std::int64_t particles, const DrawClasses& classes, RandomSource& draws);
std::uint64_t fillNucleus(const PlaneShape& shape, std::uint64_t* planes, double density,
                          std::int64_t particles, const DrawClasses& classes, CounterStream& draws);
// A closed ring of full anti-diagonals around the torus, without tips: a jam
// that cannot leak, into clear planes: exactly
// round(density * sites / 2) particles of each species, as the canonical
// fill. The sites are ordered by k(i, j) = (i * cols + j * rows) mod sites
// (the phase of the lowest mode along the drive; sites on one line
// i / rows + j / cols = const share it), ties in row-major order. The first
// draw r places the band: it starts at position r * sites / 32768 of that
// order and wraps around; its first A sites hold A, upstream, its next B
// sites hold B, downstream, so that the two species face each other as in
// a jam. Then every site in row-major order takes one draw for its
// direction, as in the fills, an empty site too: 1 + sites draws.
std::uint64_t fillJamRing(const PlaneShape& shape, std::uint64_t* planes, double density,
                          const DrawClasses& classes, RandomSource& draws);
std::uint64_t fillJamRing(const PlaneShape& shape, std::uint64_t* planes, double density,
                          const DrawClasses& classes, CounterStream& draws);

// Brings the particles of each species to `a` and `b`. First each species
// with too many loses particles one at a time, A before B: its particles
// are listed in row-major order, the x-th of the m listed goes (x uniform
// below m) and the list's last takes its place; then each species with too
// few gains them the same way from the list of empty sites, each new
// particle with one more draw for its direction. A uniform x below m takes
// three draws (45 bits), again while x falls in the span's incomplete end.
// Particles that stay keep their sites and directions.
std::uint64_t changeParticles(const PlaneShape& shape, std::uint64_t* planes, std::int64_t a,
                              std::int64_t b, const DrawClasses& classes, RandomSource& draws);
std::uint64_t changeParticles(const PlaneShape& shape, std::uint64_t* planes, std::int64_t a,
                              std::int64_t b, const DrawClasses& classes, CounterStream& draws);
