#include "model/state_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/cluster_passages.h"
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
  EXPECT_EQ(largestClusterSize(OccupancyBits::fromRows(rows)), largest);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, StateMeasures,
    testing::Values(Shape{"band", band(12, 3, 4)},
                    Shape{"twoBands", band(12, 6, 4, band(12, 0, 4))},
                    Shape{"random", randomFill(17, 70, 0.3, 7)},
                    Shape{"sparse", randomFill(64, 130, 0.05, 11)},
                    Shape{"oneParticle", {"   ", " B ", "   "}},
                    Shape{"wrapsBothWays", {"A  A", "    ", "    ", "B  B"}},
                    Shape{"denseAcrossWords", randomFill(9, 200, 0.85, 5)},
                    Shape{"fullRowsAndGaps", {"AAAAA", "  B  ", "BBBBB", "A   A"}},
                    Shape{"oneColumn", {"A", "B", " ", "A", "B"}}, Shape{"oneRow", {"AB AB  BBA"}}),
    [](const testing::TestParamInfo<Shape>& shape) { return shape.param.name; });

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

// A block's modes as their definition reads, for sides of n sites cut into
// max(1, n / side) blocks, a second time half a block on when cut at all.
std::vector<BlockOrder> directBlocks(const std::vector<std::string>& rows, int side) {
  const int r = static_cast<int>(rows.size());
  const int c = static_cast<int>(rows[0].size());
  const int nr = std::max(1, r / side), nc = std::max(1, c / side);
  const std::vector<int> rowOffsets =
      nr > 1 ? std::vector<int>{0, r / nr / 2} : std::vector<int>{0};
  const std::vector<int> colOffsets =
      nc > 1 ? std::vector<int>{0, c / nc / 2} : std::vector<int>{0};
  std::vector<BlockOrder> out;
  for (const int colOffset : colOffsets) {
    for (const int rowOffset : rowOffsets) {
      for (int kr = 0; kr < nr; ++kr) {
        for (int kc = 0; kc < nc; ++kc) {
          const int r0 = kr * r / nr, r1 = (kr + 1) * r / nr;
          const int c0 = kc * c / nc, c1 = (kc + 1) * c / nc;
          std::complex<double> modes[4];
          double particles = 0;
          for (int li = r0; li < r1; ++li) {
            for (int lj = c0; lj < c1; ++lj) {
              const auto i = static_cast<std::size_t>((li + rowOffset) % r);
              const auto j = static_cast<std::size_t>((lj + colOffset) % c);
              if (rows[i][j] == ' ') continue;
              particles += 1;
              const double x = twoPi * (li - r0) / (r1 - r0), y = twoPi * (lj - c0) / (c1 - c0);
              modes[0] += std::polar(1.0, x + y);
              modes[1] += std::polar(1.0, x - y);
              modes[2] += std::polar(1.0, x);
              modes[3] += std::polar(1.0, y);
            }
          }
          if (particles == 0) continue;
          double largest = 0;
          for (const auto& mode : modes) largest = std::max(largest, std::abs(mode) / particles);
          out.push_back({largest, static_cast<std::int64_t>(particles)});
        }
      }
    }
  }
  return out;
}

// The blocks a jam is looked for in: uneven blocks (20 rows in 2 blocks of
// 10, 70 columns in 8 of 8 or 9), each cut twice, against the definition; a
// torus under two blocks a side is one periodic block, the whole torus's
// modes; a block of uniform density has none.
TEST(StateMeasuresReading, BlockOrderAgreesWithItsDefinition) {
  for (const auto& [rows, side] :
       {std::pair{randomFill(20, 70, 0.3, 5), 8}, std::pair{band(12, 3, 4), 5},
        std::pair{randomFill(30, 130, 0.05, 9), 64}, std::pair{randomFill(17, 23, 0.4, 3), 64}}) {
    const std::vector<BlockOrder> blocks = blockOrderOf(OccupancyBits::fromRows(rows), side);
    const std::vector<BlockOrder> expected = directBlocks(rows, side);
    ASSERT_EQ(blocks.size(), expected.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      EXPECT_NEAR(blocks[b].phiMax, expected[b].phiMax, 1e-12) << b;
      EXPECT_EQ(blocks[b].particles, expected[b].particles) << b;
    }
  }
  const std::vector<std::string> whole = randomFill(17, 23, 0.4, 3);
  const std::vector<BlockOrder> one = blockOrderOf(OccupancyBits::fromRows(whole), 64);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].phiMax, structureOf(OccupancyBits::fromRows(whole)).phiMax, 1e-12);
  // Every other site of a 16 x 16 torus in blocks of 8: uniform in each.
  std::vector<std::string> checkers(16, std::string(16, ' '));
  for (int i = 0; i < 16; ++i)
    for (int j = (i % 2); j < 16; j += 2)
      checkers[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 'A';
  for (const BlockOrder& block : blockOrderOf(OccupancyBits::fromRows(checkers), 8)) {
    EXPECT_EQ(block.particles, 32);
    EXPECT_NEAR(block.phiMax, 0, 1e-12);
  }
}

// The first step of the engine from random fills, averaged over many seeds,
// against the closed form that mobility divides by.
TEST(StateMeasuresReading, RandomStateVelocityIsTheFirstStepsMean) {
  for (const auto& [density, bias] : {std::pair{0.1, 0.9}, std::pair{0.5, 0.9}, std::pair{0.8, 0.6},
                                      std::pair{0.3, 0.5}, std::pair{0.3, 0.0}}) {
    double sum = 0, squares = 0;
    constexpr int seeds = 300;
    for (std::uint32_t seed = 0; seed < seeds; ++seed) {
      CompactLattice torus(RunSettings{64, 64, density, bias, 1700000000u + seed});
      const auto particles =
          static_cast<double>(torus.particleCount(speciesA) + torus.particleCount(speciesB));
      torus.sweep();
      const double v = static_cast<double>(torus.departures().counts().netCurrent()) / particles;
      sum += v;
      squares += v * v;
    }
    const double mean = sum / seeds;
    const double error = std::sqrt((squares / seeds - mean * mean) / seeds);
    EXPECT_NEAR(mean, randomStateVelocity(density, bias), 4 * error + 1e-4)
        << density << " " << bias;
  }
  EXPECT_EQ(randomStateVelocity(0.3, 0.5), 0);
  EXPECT_EQ(randomStateVelocity(1, 0.9), 0);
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

// A run's passages: the first sample at or above each size, several sizes
// passed at once by one sample, none by a cluster that shrinks again.
TEST(ClusterPassagesOfARun, FirstSampleAtOrAboveEachSize) {
  ClusterPassages passages({3, 5, 8, 20});
  const std::int64_t samples[][2] = {{10, 2}, {20, 3}, {30, 1}, {40, 9}, {50, 19}};
  for (const auto& sample : samples) passages.add(sample[0], sample[1]);
  const std::vector<std::optional<std::int64_t>> expected = {20, 40, 40, std::nullopt};
  EXPECT_EQ(passages.steps(), expected);
  EXPECT_TRUE(passages.waiting());
  passages.add(60, 20);
  EXPECT_FALSE(passages.waiting());
  EXPECT_EQ(passages.steps().back(), 60);
  EXPECT_FALSE(ClusterPassages().waiting());
}

}  // namespace
