// Random configurations on every small torus, checked step by step against
// a reference that moves particles forward instead of asking each site.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/lattice.h"

namespace {

// One site copied out of the lattice; species and direction mean something only while occupied is
// true.
struct Site {
  bool occupied = false;
  Species species = speciesA;
  Direction direction = north;
};

// In C++ the remainder keeps the sign of the dividend: for index -1 and size 7 it is -1, adding 7
// gives 6, and the second remainder brings sums of 7 or more back into range.
int wrapped(int index, int size) { return ((index % size) + size) % size; }

// Copies the global lattice row by row, site (i, j) landing at i * cols + j. A copy is needed
// because sweep() changes the cells in place.
std::vector<Site> snapshot() {
  std::vector<Site> sites;
  for (int i = 0; i < lattice.rowCount(); ++i) {
    for (int j = 0; j < lattice.colCount(); ++j) {
      const Cell& cell = lattice.at(i, j);
      sites.push_back({cell.isOccupied(), cell.species(), cell.direction()});
    }
  }
  return sites;
}

struct Expected {
  std::vector<Site> after;
  // Indexed by species and direction, with A at 0 and B at 1; checkStep uses the species code
  // itself as the index.
  int departures[2][4] = {};
};

// Every particle whose target is empty and wanted by no other particle moves.
Expected referenceStep(const std::vector<Site>& before, int rows, int cols) {
  const std::size_t count = before.size();
  // -1 marks an empty site, which has no target.
  std::vector<int> target(count, -1);
  std::vector<int> heading(count, 0);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const auto k = static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) +
                     static_cast<std::size_t>(j);
      const Site& site = before[k];
      if (!site.occupied) continue;
      // Indexed by direction: 0 is north (row + 1), 1 east (column + 1), 2 south (row - 1), 3 west
      // (column - 1).
      const int di[4] = {1, 0, -1, 0};
      const int dj[4] = {0, 1, 0, -1};
      const int t =
          wrapped(i + di[site.direction], rows) * cols + wrapped(j + dj[site.direction], cols);
      target[k] = t;
      // All headings must be counted before any move is judged, since a rival for the same site
      // may come later in the scan.
      ++heading[static_cast<std::size_t>(t)];
    }
  }
  Expected expected;
  expected.after = before;
  for (std::size_t k = 0; k < count; ++k) {
    const int t = target[k];
    if (t < 0) continue;
    const auto tk = static_cast<std::size_t>(t);
    // Reads the state before the step, so a site being vacated now still blocks. On the 1 x 1
    // torus a particle's target is its own occupied site and it stays.
    if (before[tk].occupied || heading[tk] != 1) continue;
    // The copied direction is the old one. An arriving particle draws a new one, so checkStep
    // compares species but not direction.
    expected.after[tk] = before[k];
    expected.after[k].occupied = false;
    ++expected.departures[before[k].species == speciesA ? 0 : 1][before[k].direction];
  }
  return expected;
}

// Empty when the step kept every invariant, otherwise what broke.
std::string checkStep(const std::vector<Site>& before, const Expected& expected) {
  const std::vector<Site> after = snapshot();
  std::ostringstream broken;
  int countsBefore[2] = {0, 0};
  int countsAfter[2] = {0, 0};
  int departures = 0;
  int arrivals = 0;
  for (std::size_t k = 0; k < after.size(); ++k) {
    // Turns the index back into row and column, the inverse of the order snapshot() writes.
    const Cell& cell = lattice.at(static_cast<int>(k) / lattice.colCount(),
                                  static_cast<int>(k) % lattice.colCount());
    if (cell.hasPendingChange()) broken << "site " << k << " still has a pending change; ";
    if (after[k].occupied != expected.after[k].occupied ||
        (after[k].occupied && after[k].species != expected.after[k].species)) {
      broken << "site " << k << " differs from the reference; ";
    }
    // The new direction cannot be predicted here, so only its range 0 to 3 is checked.
    if (after[k].occupied && (after[k].direction < 0 || after[k].direction > 3)) {
      broken << "site " << k << " has direction " << after[k].direction << "; ";
    }
    if (before[k].occupied) ++countsBefore[before[k].species == speciesA ? 0 : 1];
    if (after[k].occupied) ++countsAfter[after[k].species == speciesA ? 0 : 1];
    // A site cannot lose one particle and gain another in the same step, because a target must be
    // empty beforehand. Comparing before and after therefore finds every move.
    departures += before[k].occupied && !after[k].occupied;
    arrivals += !before[k].occupied && after[k].occupied;
  }
  if (countsBefore[0] != countsAfter[0] || countsBefore[1] != countsAfter[1])
    broken << "species counts changed; ";
  if (departures != arrivals)
    broken << departures << " departures but " << arrivals << " arrivals; ";
  int recorded = 0;
  for (Species s : {speciesA, speciesB}) {
    for (Direction d = 0; d < 4; ++d) {
      recorded += lattice.departures().departures(s, d);
      if (lattice.departures().departures(s, d) != expected.departures[s][d])
        broken << "tally " << s << "," << d << " wrong; ";
    }
  }
  // Ties the tally to moves seen in the cells themselves, apart from the comparison with the
  // reference's counts.
  if (recorded != departures)
    broken << recorded << " recorded for " << departures << " departures; ";
  return broken.str();
}

// Fills the global lattice at random for every size from 1 x 1 to 7 x 7 and
// several seeds and densities, and hands each to `check`.
void forEverySmallTorus(std::uint32_t seedsPerSize, const std::vector<double>& densities,
                        const std::function<void(int rows, int cols, std::uint32_t seed)>& check) {
  for (int rows = 1; rows <= 7; ++rows) {
    for (int cols = 1; cols <= 7; ++cols) {
      for (std::uint32_t seed = 0; seed < seedsPerSize; ++seed) {
        // The seed also picks the density, in turn. rows * 31 + cols is at most 224, less than
        // 7919, so no two combinations of size and seed share a generator seed.
        lattice = Lattice(rows, cols, densities[seed % densities.size()],
                          seed * 7919u + static_cast<std::uint32_t>(rows * 31 + cols));
        check(rows, cols, seed);
      }
    }
  }
}

// With 60 seeds and four densities, each of the 49 sizes gets 15 fills per density, and each fill
// is followed for 30 steps.
TEST(Invariants, HoldOnEverySmallTorusForManySeedsAndSteps) {
  forEverySmallTorus(60, {0.25, 0.5, 0.8, 1.0}, [](int rows, int cols, std::uint32_t seed) {
    for (int step = 0; step < 30; ++step) {
      const std::vector<Site> before = snapshot();
      // The snapshot and the reference must both be made before the sweep, since afterwards the
      // old state is gone.
      const Expected expected = referenceStep(before, rows, cols);
      tally.reset();
      lattice.sweep();
      const std::string broken = checkStep(before, expected);
      // ASSERT returns from the lambda only, so a failure ends this torus while the remaining
      // sizes and seeds still run.
      ASSERT_EQ(broken, "") << rows << " x " << cols << " torus, seed " << seed << ", step "
                            << step;
    }
  });
}

}  // namespace
