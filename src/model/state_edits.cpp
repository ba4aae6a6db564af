/*
 * Builds the states a run can start from besides a random fill, and edits the particle counts of a
 * state, directly on the bit planes. The compact jam and the nucleus share one path: jamSeed or
 * nucleusSeed fixes how many particles the seed holds, seeded picks and fills its sites, and
 * change scatters the rest as gas. The ring puts its particles in one band and adds no gas. The
 * bodies are templates over the source of draws, and the order in which they draw is part of the
 * result: swapping two draws changes the state a run replays to.
 */
#include "model/state_edits.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

#include "model/counted_draws.h"
#include "model/initial_fill.h"

namespace {

struct Site {
  int row = 0;
  int col = 0;
};

// Column 70 is bit 6 of word 1. The one must be 64 bits wide, as the shift reaches 63.
std::uint64_t bitOf(int col) { return std::uint64_t{1} << (col % 64); }
std::size_t wordOf(int col) { return static_cast<std::size_t>(col / 64); }

// A particle shows by its direction bit; the species plane is not consulted. The loop relies on
// the direction planes being numbered consecutively from planeNorth to planeWest.
bool occupied(const PlaneShape& shape, const std::uint64_t* planes, Site s) {
  for (int plane = planeNorth; plane <= planeWest; ++plane) {
    if ((planes[shape.offset(s.row, plane) + wordOf(s.col)] & bitOf(s.col)) != 0) return true;
  }
  return false;
}

// Tells the species only of an occupied site: a cleared site has this bit at 0 too and would pass
// for A.
bool isB(const PlaneShape& shape, const std::uint64_t* planes, Site s) {
  return (planes[shape.offset(s.row, planeB) + wordOf(s.col)] & bitOf(s.col)) != 0;
}

void clearSite(const PlaneShape& shape, std::uint64_t* planes, Site s) {
  for (int plane = 0; plane < planesPerRow; ++plane) {
    planes[shape.offset(s.row, plane) + wordOf(s.col)] &= ~bitOf(s.col);
  }
}

// The sites in row-major order that `keep` accepts.
template <typename Keep>
std::vector<Site> sitesWhere(const PlaneShape& shape, Keep keep) {
  std::vector<Site> sites;
  for (int i = 0; i < shape.rows; ++i) {
    for (int j = 0; j < shape.cols; ++j) {
      if (keep(Site{i, j})) sites.push_back({i, j});
    }
  }
  return sites;
}

// Lists the sites anew from the planes for each species and phase, so each list sees the edits
// before it. Both counts must be zero or more. Counts that already match take no draw.
template <class Draws>
std::uint64_t change(const PlaneShape& shape, std::uint64_t* planes, std::int64_t a, std::int64_t b,
                     const DrawClasses& classes, Draws& source) {
  CountedDraws<Draws> draws(source);
  const std::int64_t wanted[2] = {a, b};
  const auto ofSpecies = [&](int s) {
    return sitesWhere(shape, [&](Site site) {
      return occupied(shape, planes, site) && isB(shape, planes, site) == (s == 1);
    });
  };
  // Both species shrink before either grows, so sites freed by one can take particles of the
  // other.
  for (int s = 0; s < 2; ++s) {
    std::vector<Site> held = ofSpecies(s);
    while (static_cast<std::int64_t>(held.size()) > wanted[s]) {
      const auto x = static_cast<std::size_t>(draws.below(held.size()));
      clearSite(shape, planes, held[x]);
      // Fills the gap with the last entry instead of shifting the list: of four sites with x = 1,
      // the fourth moves to index 1. Later draws index this new order, so replay depends on it.
      held[x] = held.back();
      held.pop_back();
    }
  }
  for (int s = 0; s < 2; ++s) {
    auto have = static_cast<std::int64_t>(ofSpecies(s).size());
    std::vector<Site> empty =
        sitesWhere(shape, [&](Site site) { return !occupied(shape, planes, site); });
    // Stops short of the wanted count when the torus is full. Each particle draws its site first,
    // then its direction.
    for (; have < wanted[s] && !empty.empty(); ++have) {
      const auto x = static_cast<std::size_t>(draws.below(empty.size()));
      const Species species = s == 1 ? speciesB : speciesA;
      setSite(shape, planes, empty[x].row, empty[x].col, species,
              classes.directionFor(species, draws.next()));
      empty[x] = empty.back();
      empty.pop_back();
    }
  }
  return draws.taken();
}

// The jam's place of each site seen from its centre (i0, j0): (di, dj) the
// shortest offsets on the torus, u = di + dj along the drive, v = di - dj
// along the jam.
struct JamPlace {
  std::int64_t key = 0;  // (aspect u)^2 + v^2: an ellipse `aspect` times longer than wide
  int u = 0;
  int v = 0;
  std::int64_t site = 0;  // row-major
};

// The whole-number aspect that makes a jam of `sites` sites about 5/8 of the
// torus's shorter side long: an ellipse of half-length H in v holds about
// pi H^2 / (2 aspect) sites (half of the (u, v) plane's points are sites),
// so aspect = floor(pi H^2 / (2 sites)) with pi as 355 / 113, at least 1.
std::int64_t jamAspect(const PlaneShape& shape, std::int64_t sites) {
  // Five eighths of the shorter side, rounded to nearest: 80 for a side of 128.
  const std::int64_t halfLength = (5 * std::int64_t{std::min(shape.rows, shape.cols)} + 4) / 8;
  if (sites <= 0) return 1;
  // With half-length 80 and 3968 sites, 2272000 / 896768 gives 2. The cap of 5 takes over for
  // small jams, which then stay shorter than 5/8 of the side.
  return std::clamp<std::int64_t>(355 * halfLength * halfLength / (226 * sites), 1, 5);
}

// A seed's particles of each species, taken from the canonical counts (the
// rest are the gas), and its shape.
struct SeedCounts {
  std::int64_t seedA = 0;
  std::int64_t seedB = 0;
  std::int64_t aspect = 1;  // the jam start's, so that a nucleus is its shape scaled
};

SeedCounts jamSeed(const PlaneShape& shape, double density) {
  const CanonicalCounts counts = canonicalCounts(shape.rows, shape.cols, density);
  const std::int64_t sites = std::int64_t{shape.rows} * shape.cols;
  const std::int64_t gasEach = std::llround(std::sqrt(static_cast<double>(sites)) / 2);
  SeedCounts seed;
  // A species with no more particles than gasEach leaves nothing for the jam. On 16 x 16 sites
  // gasEach is 8, so 3 particles of each species all become gas.
  seed.seedA = counts.a - std::min(counts.a, gasEach);
  seed.seedB = counts.b - std::min(counts.b, gasEach);
  seed.aspect = jamAspect(shape, seed.seedA + seed.seedB);
  return seed;
}

SeedCounts nucleusSeed(const PlaneShape& shape, double density, std::int64_t particles) {
  SeedCounts seed = jamSeed(shape, density);
  // An odd particle goes to A: 7 gives 4 of A and 3 of B. The aspect stays that of the full jam.
  seed.seedA = (particles + 1) / 2;
  seed.seedB = particles / 2;
  return seed;
}

template <class Draws>
std::uint64_t seeded(const PlaneShape& shape, std::uint64_t* planes, double density,
                     const SeedCounts& seed, const DrawClasses& classes, Draws& source) {
  CountedDraws<Draws> draws(source);
  const CanonicalCounts counts = canonicalCounts(shape.rows, shape.cols, density);
  const std::int64_t sites = std::int64_t{shape.rows} * shape.cols;
  const std::int64_t jamA = seed.seedA;
  const std::int64_t jamB = seed.seedB;
  // The draw is at most largestDraw, so the result stays below sites. The product needs 64 bits.
  const std::int64_t centre = std::int64_t{draws.next()} * sites / (std::int64_t{largestDraw} + 1);
  const int i0 = static_cast<int>(centre / shape.cols);
  const int j0 = static_cast<int>(centre % shape.cols);
  // The second % is needed because C++ keeps the sign of a negative remainder. On a side of 8,
  // from 7 to 0 is -7 + 4 = -3, then 5, then 1: one step across the edge.
  const auto offset = [](int x, int x0, int n) { return ((x - x0 + n / 2) % n + n) % n - n / 2; };
  const std::int64_t aspect = seed.aspect;
  std::vector<JamPlace> places;
  places.reserve(static_cast<std::size_t>(sites));
  for (int i = 0; i < shape.rows; ++i) {
    for (int j = 0; j < shape.cols; ++j) {
      const int di = offset(i, i0, shape.rows);
      const int dj = offset(j, j0, shape.cols);
      JamPlace place;
      place.u = di + dj;
      place.v = di - dj;
      // The 64-bit aspect leads the product, so the square of u is never formed in int.
      place.key = aspect * place.u * aspect * place.u + std::int64_t{place.v} * place.v;
      place.site = std::int64_t{i} * shape.cols + j;
      places.push_back(place);
    }
  }
  const auto jamEnd = places.begin() + static_cast<std::ptrdiff_t>(jamA + jamB);
  const auto byKey = [](const JamPlace& x, const JamPlace& y) {
    return std::tie(x.key, x.u, x.site) < std::tie(y.key, y.u, y.site);
  };
  // Only membership in the jam matters here, so a partition is enough. The site number makes the
  // order total, so equal keys cannot be split differently by another standard library.
  std::nth_element(places.begin(), jamEnd, places.end(), byKey);
  // A upstream: it drifts towards larger u, into B.
  std::sort(places.begin(), jamEnd, [](const JamPlace& x, const JamPlace& y) {
    return std::tie(x.u, x.v, x.site) < std::tie(y.u, y.v, y.site);
  });
  // Per site: 0 empty, 1 A, 2 B.
  std::vector<std::uint8_t> held(static_cast<std::size_t>(sites), 0);
  for (auto it = places.begin(); it != jamEnd; ++it)
    held[static_cast<std::size_t>(it->site)] = it - places.begin() < jamA ? 1 : 2;
  for (int i = 0; i < shape.rows; ++i) {
    for (int j = 0; j < shape.cols; ++j) {
      const std::uint8_t h = held[static_cast<std::size_t>(std::int64_t{i} * shape.cols + j)];
      const Species species = h == 2 ? speciesB : speciesA;
      // Drawn for empty sites too, so a site's place in the stream of draws does not depend on the
      // jam's shape.
      const Direction direction = classes.directionFor(species, draws.next());
      if (h != 0) setSite(shape, planes, i, j, species, direction);
    }
  }
  // The gas: what the jam does not hold, at uniformly chosen empty sites.
  const std::uint64_t gasDraws = change(shape, planes, counts.a, counts.b, classes, source);
  // The gas was drawn from source through a counter of its own, so the two counts add up without
  // overlap.
  return draws.taken() + gasDraws;
}

template <class Draws>
std::uint64_t ring(const PlaneShape& shape, std::uint64_t* planes, double density,
                   const DrawClasses& classes, Draws& source) {
  CountedDraws<Draws> draws(source);
  const CanonicalCounts counts = canonicalCounts(shape.rows, shape.cols, density);
  const std::int64_t sites = std::int64_t{shape.rows} * shape.cols;
  std::vector<std::int64_t> order(static_cast<std::size_t>(sites));
  std::iota(order.begin(), order.end(), 0);
  // On 4 x 6 sites, (1, 2) gives 6 + 8 = 14 and (3, 5) gives 18 + 20 = 38, which is 14 modulo 24:
  // both lie on one line around the torus.
  const auto phase = [&](std::int64_t site) {
    return (site / shape.cols * shape.cols + site % shape.cols * shape.rows) % sites;
  };
  // Stability keeps sites of equal phase in the row-major order that iota set up.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::int64_t x, std::int64_t y) { return phase(x) < phase(y); });
  const std::int64_t start = std::int64_t{draws.next()} * sites / (std::int64_t{largestDraw} + 1);
  // Per site: 0 empty, 1 A, 2 B.
  std::vector<std::uint8_t> held(static_cast<std::size_t>(sites), 0);
  // The band may run over the end of the order: with 24 sites, start 20 and 3 particles of each
  // species, A takes positions 20 to 22 and B takes 23, 0 and 1.
  for (std::int64_t k = 0; k < counts.a + counts.b; ++k) {
    held[static_cast<std::size_t>(order[static_cast<std::size_t>((start + k) % sites)])] =
        k < counts.a ? 1 : 2;
  }
  for (int i = 0; i < shape.rows; ++i) {
    for (int j = 0; j < shape.cols; ++j) {
      const std::uint8_t h = held[static_cast<std::size_t>(std::int64_t{i} * shape.cols + j)];
      const Species species = h == 2 ? speciesB : speciesA;
      const Direction direction = classes.directionFor(species, draws.next());
      if (h != 0) setSite(shape, planes, i, j, species, direction);
    }
  }
  return draws.taken();
}

}  // namespace

std::uint64_t fillCompactJam(const PlaneShape& shape, std::uint64_t* planes, double density,
                             const DrawClasses& classes, RandomSource& draws) {
  // The seed's counts are worked out without a draw, so the first draw taken is the centre's.
  return seeded(shape, planes, density, jamSeed(shape, density), classes, draws);
}

std::uint64_t fillCompactJam(const PlaneShape& shape, std::uint64_t* planes, double density,
                             const DrawClasses& classes, CounterStream& draws) {
  return seeded(shape, planes, density, jamSeed(shape, density), classes, draws);
}

std::uint64_t fillNucleus(const PlaneShape& shape, std::uint64_t* planes, double density,
                          std::int64_t particles, const DrawClasses& classes, RandomSource& draws) {
  // Seed counts above the canonical ones would not survive: change would remove the excess at
  // random after the seed is placed.
  return seeded(shape, planes, density, nucleusSeed(shape, density, particles), classes, draws);
}

std::uint64_t fillNucleus(const PlaneShape& shape, std::uint64_t* planes, double density,
                          std::int64_t particles, const DrawClasses& classes,
                          CounterStream& draws) {
  return seeded(shape, planes, density, nucleusSeed(shape, density, particles), classes, draws);
}

std::uint64_t fillJamRing(const PlaneShape& shape, std::uint64_t* planes, double density,
                          const DrawClasses& classes, RandomSource& draws) {
  return ring(shape, planes, density, classes, draws);
}

std::uint64_t fillJamRing(const PlaneShape& shape, std::uint64_t* planes, double density,
                          const DrawClasses& classes, CounterStream& draws) {
  return ring(shape, planes, density, classes, draws);
}

// Unlike the fills, this starts from the particles already in the planes. It is the same routine
// that adds the gas around a seed, so a change to its draws also changes the jam and nucleus
// starts.
std::uint64_t changeParticles(const PlaneShape& shape, std::uint64_t* planes, std::int64_t a,
                              std::int64_t b, const DrawClasses& classes, RandomSource& draws) {
  return change(shape, planes, a, b, classes, draws);
}

std::uint64_t changeParticles(const PlaneShape& shape, std::uint64_t* planes, std::int64_t a,
                              std::int64_t b, const DrawClasses& classes, CounterStream& draws) {
  return change(shape, planes, a, b, classes, draws);
}
