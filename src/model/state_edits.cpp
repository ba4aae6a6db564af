#include "model/state_edits.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "model/counted_draws.h"
#include "model/initial_fill.h"

namespace {

struct Site {
  int row = 0;
  int col = 0;
};

std::uint64_t bitOf(int col) { return std::uint64_t{1} << (col % 64); }
std::size_t wordOf(int col) { return static_cast<std::size_t>(col / 64); }

bool occupied(const PlaneShape& shape, const std::uint64_t* planes, Site s) {
  for (int plane = planeNorth; plane <= planeWest; ++plane) {
    if ((planes[shape.offset(s.row, plane) + wordOf(s.col)] & bitOf(s.col)) != 0) return true;
  }
  return false;
}

bool isB(const PlaneShape& shape, const std::uint64_t* planes, Site s) {
  return (planes[shape.offset(s.row, planeB) + wordOf(s.col)] & bitOf(s.col)) != 0;
}

void clearSite(const PlaneShape& shape, std::uint64_t* planes, Site s) {
  for (int plane = 0; plane < planesPerRow; ++plane) {
    planes[shape.offset(s.row, plane) + wordOf(s.col)] &= ~bitOf(s.col);
  }
}

template <class Draws>
std::uint64_t band(const PlaneShape& shape, std::uint64_t* planes, double density,
                   const DrawClasses& classes, Draws& source) {
  CountedDraws<Draws> draws(source);
  const CanonicalCounts counts = canonicalCounts(shape.rows, shape.cols, density);
  const std::int64_t sites = std::int64_t{shape.rows} * shape.cols;
  std::vector<std::int64_t> order(static_cast<std::size_t>(sites));
  std::iota(order.begin(), order.end(), 0);
  const auto phase = [&](std::int64_t site) {
    return (site / shape.cols * shape.cols + site % shape.cols * shape.rows) % sites;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::int64_t x, std::int64_t y) { return phase(x) < phase(y); });
  const std::int64_t start = std::int64_t{draws.next()} * sites / (std::int64_t{largestDraw} + 1);
  // Per site: 0 empty, 1 A, 2 B.
  std::vector<std::uint8_t> held(static_cast<std::size_t>(sites), 0);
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
  for (int s = 0; s < 2; ++s) {
    std::vector<Site> held = ofSpecies(s);
    while (static_cast<std::int64_t>(held.size()) > wanted[s]) {
      const auto x = static_cast<std::size_t>(draws.below(held.size()));
      clearSite(shape, planes, held[x]);
      held[x] = held.back();
      held.pop_back();
    }
  }
  for (int s = 0; s < 2; ++s) {
    auto have = static_cast<std::int64_t>(ofSpecies(s).size());
    std::vector<Site> empty =
        sitesWhere(shape, [&](Site site) { return !occupied(shape, planes, site); });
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

}  // namespace

std::uint64_t fillJamBand(const PlaneShape& shape, std::uint64_t* planes, double density,
                          const DrawClasses& classes, RandomSource& draws) {
  return band(shape, planes, density, classes, draws);
}

std::uint64_t fillJamBand(const PlaneShape& shape, std::uint64_t* planes, double density,
                          const DrawClasses& classes, CounterStream& draws) {
  return band(shape, planes, density, classes, draws);
}

std::uint64_t changeParticles(const PlaneShape& shape, std::uint64_t* planes, std::int64_t a,
                              std::int64_t b, const DrawClasses& classes, RandomSource& draws) {
  return change(shape, planes, a, b, classes, draws);
}

std::uint64_t changeParticles(const PlaneShape& shape, std::uint64_t* planes, std::int64_t a,
                              std::int64_t b, const DrawClasses& classes, CounterStream& draws) {
  return change(shape, planes, a, b, classes, draws);
}
