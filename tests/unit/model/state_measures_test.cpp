#include "model/state_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "model/compact_lattice.h"

namespace {

constexpr double twoPi = 6.283185307179586476925286766559;

// A band of `width` anti-diagonals (i + j = const mod n), perpendicular to the
// drive, starting at i + j = first; A on its first half, B on the rest.
std::vector<std::string> band(int n, int first, int width, std::vector<std::string> rows = {}) {
  if (rows.empty())
    rows.assign(static_cast<std::size_t>(n), std::string(static_cast<std::size_t>(n), ' '));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int offset = ((i + j - first) % n + n) % n;
      if (offset < width)
        rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
            offset < width / 2 ? 'A' : 'B';
    }
  }
  return rows;
}

// The mode as its definition reads: one term per particle, no factoring.
double directMode(const std::vector<std::string>& rows, int ki, int kj, bool charge) {
  std::complex<double> sum;
  double particles = 0;
  const double r = static_cast<double>(rows.size());
  const double c = static_cast<double>(rows[0].size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      if (rows[i][j] == ' ') continue;
      const double weight = charge && rows[i][j] == 'B' ? -1.0 : 1.0;
      particles += 1;
      sum += weight * std::polar(1.0, twoPi * (ki * static_cast<double>(i) / r +
                                               kj * static_cast<double>(j) / c));
    }
  }
  return std::abs(sum) / particles;
}

// Clusters by flood fill over the four neighbours on the torus.
std::vector<int> clusterSizes(std::vector<std::string> rows) {
  const int r = static_cast<int>(rows.size());
  const int c = static_cast<int>(rows[0].size());
  std::vector<int> sizes;
  for (int i0 = 0; i0 < r; ++i0) {
    for (int j0 = 0; j0 < c; ++j0) {
      if (rows[static_cast<std::size_t>(i0)][static_cast<std::size_t>(j0)] == ' ') continue;
      std::vector<std::pair<int, int>> pending{{i0, j0}};
      rows[static_cast<std::size_t>(i0)][static_cast<std::size_t>(j0)] = ' ';
      int size = 0;
      while (!pending.empty()) {
        const auto [i, j] = pending.back();
        pending.pop_back();
        ++size;
        const std::pair<int, int> next[] = {
            {(i + 1) % r, j}, {(i + r - 1) % r, j}, {i, (j + 1) % c}, {i, (j + c - 1) % c}};
        for (const auto& [ni, nj] : next) {
          char& site = rows[static_cast<std::size_t>(ni)][static_cast<std::size_t>(nj)];
          if (site != ' ') {
            site = ' ';
            pending.push_back({ni, nj});
          }
        }
      }
      sizes.push_back(size);
    }
  }
  return sizes;
}

std::vector<std::string> randomFill(int rows, int cols, double density, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<std::string> result(static_cast<std::size_t>(rows),
                                  std::string(static_cast<std::size_t>(cols), ' '));
  for (auto& row : result) {
    for (char& site : row) {
      const double u = uniform(engine);
      site = u < density / 2 ? 'A' : u < density ? 'B' : ' ';
    }
  }
  return result;
}

struct Shape {
  const char* name;
  std::vector<std::string> rows;
};

class StateMeasures : public testing::TestWithParam<Shape> {};

// Every mode and the clusters as their definitions give them, on shapes that
// cross word boundaries (70 columns) and are not square.
TEST_P(StateMeasures, AgreeWithTheirDefinitions) {
  const std::vector<std::string>& rows = GetParam().rows;
  const StructureMeasures m = structureOf(OccupancyBits::fromRows(rows));
  EXPECT_NEAR(m.occupation.alongDrive, directMode(rows, 1, 1, false), 1e-12);
  EXPECT_NEAR(m.occupation.acrossDrive, directMode(rows, 1, -1, false), 1e-12);
  EXPECT_NEAR(m.occupation.rows, directMode(rows, 1, 0, false), 1e-12);
  EXPECT_NEAR(m.occupation.cols, directMode(rows, 0, 1, false), 1e-12);
  EXPECT_NEAR(m.charge.alongDrive, directMode(rows, 1, 1, true), 1e-12);
  EXPECT_NEAR(m.charge.acrossDrive, directMode(rows, 1, -1, true), 1e-12);
  EXPECT_NEAR(m.charge.rows, directMode(rows, 1, 0, true), 1e-12);
  EXPECT_NEAR(m.charge.cols, directMode(rows, 0, 1, true), 1e-12);
  EXPECT_DOUBLE_EQ(m.phiMax, m.occupation.largest());
  EXPECT_DOUBLE_EQ(m.chargeMax, m.charge.largest());

  const std::vector<int> sizes = clusterSizes(rows);
  int largest = 0;
  int particles = 0;
  for (const int size : sizes) {
    largest = std::max(largest, size);
    particles += size;
  }
  EXPECT_EQ(m.clusters, static_cast<std::int64_t>(sizes.size()));
  EXPECT_DOUBLE_EQ(m.largestCluster, static_cast<double>(largest) / particles);
}

INSTANTIATE_TEST_SUITE_P(Shapes, StateMeasures,
                         testing::Values(Shape{"band", band(12, 3, 4)},
                                         Shape{"twoBands", band(12, 6, 4, band(12, 0, 4))},
                                         Shape{"random", randomFill(17, 70, 0.3, 7)},
                                         Shape{"sparse", randomFill(64, 130, 0.05, 11)},
                                         Shape{"oneParticle", {"   ", " B ", "   "}},
                                         Shape{"wrapsBothWays", {"A  A", "    ", "    ", "B  B"}}),
                         [](const testing::TestParamInfo<Shape>& shape) {
                           return shape.param.name;
                         });

// What the readings mean: a compact band perpendicular to the drive is a
// strong mode along the drive, one cluster; two bands half a torus apart
// cancel that mode but are two clusters; an empty torus measures nothing.
TEST(StateMeasuresReading, BandsAndEmptyTorus) {
  const StructureMeasures one = structureOf(OccupancyBits::fromRows(band(12, 3, 4)));
  EXPECT_GT(one.occupation.alongDrive, 0.8);
  EXPECT_NEAR(one.occupation.acrossDrive, 0, 1e-12);
  EXPECT_EQ(one.clusters, 1);
  EXPECT_DOUBLE_EQ(one.largestCluster, 1.0);
  // A upstream, B downstream: the charge has the band's structure too.
  EXPECT_GT(one.chargeMax, 0.3);

  const StructureMeasures two =
      structureOf(OccupancyBits::fromRows(band(12, 6, 4, band(12, 0, 4))));
  EXPECT_NEAR(two.occupation.alongDrive, 0, 1e-12);
  EXPECT_EQ(two.clusters, 2);
  EXPECT_DOUBLE_EQ(two.largestCluster, 0.5);

  const StructureMeasures none = structureOf(OccupancyBits::empty(5, 7));
  EXPECT_EQ(none.phiMax, 0);
  EXPECT_EQ(none.clusters, 0);
  EXPECT_EQ(none.largestCluster, 0);
}

// A random fill sits near its expected value sqrt(pi (1 - rho) / (4 M)),
// far below a jam's.
TEST(StateMeasuresReading, RandomFillIsNearItsExpectedValue) {
  double sum = 0;
  constexpr int samples = 40;
  double expected = 0;
  for (unsigned seed = 0; seed < samples; ++seed) {
    const OccupancyBits state = OccupancyBits::fromRows(randomFill(64, 64, 0.2, seed));
    sum += structureOf(state).occupation.alongDrive;
    expected += std::sqrt(twoPi / 2 * 0.8 / (4 * static_cast<double>(state.particleCount())));
  }
  EXPECT_NEAR(sum / samples, expected / samples, 0.25 * expected / samples);
}

// The compact lattice hands over exactly its particles.
TEST(StateMeasuresReading, CompactLatticeOccupancy) {
  const CompactLattice torus(9, 70, 0.4, 1700000000u);
  const OccupancyBits state = torus.occupancy();
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 70; ++j) {
      ASSERT_EQ(state.isOccupied(i, j), torus.isOccupied(i, j)) << i << "," << j;
      if (torus.isOccupied(i, j)) {
        ASSERT_EQ(state.isB(i, j), torus.species(i, j) == speciesB);
      }
    }
  }
  EXPECT_EQ(state.particleCount(), torus.particleCount(speciesA) + torus.particleCount(speciesB));
}

}  // namespace
