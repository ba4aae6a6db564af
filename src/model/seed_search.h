#pragma once

#include <cstdint>
#include <vector>

// Finding the seeds of an initial lattice. The fill draw of cell k (in
// row-major order) is draw 2k + 1 of the run, so its generator state is one
// multiply-add away from the seed, and bit 31 of the seed never reaches a
// draw: the multiplier is odd, so s and s + 2^31 differ only in bit 31 at
// every later state. A lattice therefore fixes its seed modulo 2^31 at best.

// What the fill put on a site.
enum class FillClass : std::uint8_t { a, b, empty };

// The seeds found, and how many states of the pivot cell (the rarest
// class) were tested one by one after the tests of whole sets of states:
// about two per 64 states of its class, whatever the classes are.
struct SeedSearch {
  std::vector<std::uint32_t> seeds;
  std::uint64_t candidates = 0;
};

SeedSearch searchSeeds(const std::vector<FillClass>& sites, double density, unsigned threads);

// The seeds below 2^31 whose fill at `density` (and the usual draw classes)
// gives `sites`, one per cell in row-major order; each stands for itself and
// itself + 2^31. The search runs on `threads` threads (at least one), which
// the caller sizes by the cores it may use.
std::vector<std::uint32_t> seedsOfFill(const std::vector<FillClass>& sites, double density,
                                       unsigned threads);
