#include "model/state_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/initial_fill.h"
#include "model/state_measures.h"

namespace {

// A state on planes, read back site by site as 'A', 'B' or ' '.
struct Planes {
  PlaneShape shape;
  std::vector<std::uint64_t> words;

  Planes(int rows, int cols) : shape(PlaneShape::of(rows, cols)), words(shape.wordCount(), 0) {}

  char at(int i, int j) const {
    const std::uint64_t bit = std::uint64_t{1} << (j % 64);
    const std::size_t w = static_cast<std::size_t>(j / 64);
    bool held = false;
    for (int p = planeNorth; p <= planeWest; ++p)
      held |= (words[shape.offset(i, p) + w] & bit) != 0;
    if (!held) return ' ';
    return (words[shape.offset(i, planeB) + w] & bit) != 0 ? 'B' : 'A';
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int i = 0; i < shape.rows; ++i) {
      std::string row;
      for (int j = 0; j < shape.cols; ++j) row += at(i, j);
      out.push_back(row);
    }
    return out;
  }
  int count(char species) const {
    int n = 0;
    for (const std::string& row : rows())
      n += static_cast<int>(std::count(row.begin(), row.end(), species));
    return n;
  }
};

const DrawClasses classes = DrawClasses::of(0.5, 0.9);

TEST(JamBand, OneBandAcrossTheDriveWithAUpstreamOfB) {
  // 8 x 8 at 0.25: 8 A and 8 B on two whole anti-diagonals and parts of others.
  for (const std::uint32_t seed : {1u, 1700000000u}) {
    Planes state(8, 8);
    RandomSource draws(seed);
    EXPECT_EQ(fillJamRing(state.shape, state.words.data(), 0.25, classes, draws), 1u + 64u);
    EXPECT_EQ(state.count('A'), 8);
    EXPECT_EQ(state.count('B'), 8);
    const StructureMeasures measures = structureOf(OccupancyBits::fromRows(state.rows()));
    EXPECT_EQ(measures.clusters, 1) << seed;
    EXPECT_GT(measures.occupation.alongDrive, 0.7);
    // A upstream: from the band's first anti-diagonal on, every A comes before every B.
    int aPhase = 0, bPhase = 8;
    const int first = [&] {
      // The band's first phase: an occupied site whose phase - 1 is empty everywhere.
      for (int p = 0; p < 8; ++p) {
        bool here = false, before = false;
        for (int i = 0; i < 8; ++i) {
          here |= state.at(i, ((p - i) % 8 + 8) % 8) != ' ';
          before |= state.at(i, ((p - 1 - i) % 8 + 16) % 8) != ' ';
        }
        if (here && !before) return p;
      }
      return -1;
    }();
    ASSERT_GE(first, 0);
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) {
        const int phase = ((i + j - first) % 8 + 8) % 8;
        if (state.at(i, j) == 'A') aPhase = std::max(aPhase, phase);
        if (state.at(i, j) == 'B') bPhase = std::min(bPhase, phase);
      }
    }
    EXPECT_LE(aPhase, bPhase);  // they share at most the anti-diagonal where they meet
    // The same seed builds the same band.
    Planes again(8, 8);
    RandomSource same(seed);
    fillJamRing(again.shape, again.words.data(), 0.25, classes, same);
    EXPECT_EQ(again.rows(), state.rows());
  }
}

TEST(JamBand, AnyTorusAndTheEdges) {
  // 6 x 10 at 0.5: 15 of each in one cluster; empty and full tori.
  Planes wide(6, 10);
  RandomSource draws(7);
  fillJamRing(wide.shape, wide.words.data(), 0.5, classes, draws);
  EXPECT_EQ(wide.count('A'), 15);
  EXPECT_EQ(wide.count('B'), 15);
  EXPECT_EQ(structureOf(OccupancyBits::fromRows(wide.rows())).clusters, 1);
  Planes none(5, 5);
  fillJamRing(none.shape, none.words.data(), 0, classes, draws);
  EXPECT_EQ(none.count('A') + none.count('B'), 0);
  Planes full(4, 70);
  fillJamRing(full.shape, full.words.data(), 1, classes, draws);
  EXPECT_EQ(full.count('A'), 140);
  EXPECT_EQ(full.count('B'), 140);
}

// The jam start on 16 x 16 at 0.3: 38 of each species, 8 of each in the gas
// (round(sqrt(256) / 2)), the jam 30 A and 30 B. Its half-length is
// (5 * 16 + 4) / 8 = 10 in v, so its aspect is 355 * 100 / (226 * 60) = 2:
// the 60 sites of smallest (2u)^2 + v^2. Second 1700006022's first draw is
// 15360, so the centre is site 15360 * 256 / 32768 = 120, (7, 8). Checked by
// hand on row 7: columns 4 to 11 have keys 80, 45, 20, 5 | 0, 5, 20, 45;
// column 12 ties column 4 at 80 and loses on its larger u, column 3 has 125;
// u < 0 holds A, u >= 0 B. A lies upstream (smaller i + j), B downstream,
// the jam runs along i + j = 15 with a tip at each end, and 16 particles
// of gas are scattered apart from it.
TEST(CompactJam, AnEllipseAcrossTheDriveWithTipsAUpstreamAndAGas) {
  Planes state(16, 16);
  RandomSource draws(1700006022u);
  const std::uint64_t taken = fillCompactJam(state.shape, state.words.data(), 0.3, classes, draws);
  const std::vector<std::string> expected = {
      "                ", "  A             ", "          BAB   ", "        AAAAA   ",
      "B      AAAAABA A", "      AAAAABB   ", "     AAAABBBB   ", "ABA AAAABBBB    ",
      "    AAABBBBB    ", "    AABBBBB B  B", "    ABBBBB    A ", "    BBBB        ",
      "                ", "    B     A A   ", "                ", "    B           ",
  };
  EXPECT_EQ(state.rows(), expected);
  EXPECT_EQ(state.count('A'), 38);
  EXPECT_EQ(state.count('B'), 38);
  // 1 for the centre, 256 directions, then 3 (or more) and 1 for each of the 16 in the gas.
  EXPECT_GE(taken, 1u + 256u + 16u * 4u);
  Planes again(16, 16);
  RandomSource same(1700006022u);
  EXPECT_EQ(fillCompactJam(again.shape, again.words.data(), 0.3, classes, same), taken);
  EXPECT_EQ(again.rows(), state.rows());
}

// A nucleus of the jam's own particles is the jam, draw for draw, on either
// generator; a smaller one keeps its centre and aspect. The same 16 x 16 at
// 0.3 and second as above: nucleus:21 is 11 A upstream and 10 B downstream
// in rows 5 to 9 along i + j = 15 around the centre (7, 8), with the jam's
// aspect 2, and the other 27 A and 28 B as the gas.
TEST(Nucleus, TheJamsShapeScaledWithTheRestAsGas) {
  const std::vector<std::string> expected = {
      "   B B   BA   A ", "   B        A A ", "     B AAA  A   ", "        A       ",
      "   A   BB A B AB", "  B     AAAB    ", "      AAAAB A   ", "      AABBB     ",
      "   B  ABBB      ", "  B  ABBB     AB", "B ABB    BA A   ", "BBBA    BA  B   ",
      "A B          A  ", "A         AA  A ", "  A       A  B  ", "   B B   B      ",
  };
  Planes state(16, 16);
  RandomSource draws(1700006022u);
  fillNucleus(state.shape, state.words.data(), 0.3, 21, classes, draws);
  EXPECT_EQ(state.rows(), expected);
  EXPECT_EQ(state.count('A'), 38);
  EXPECT_EQ(state.count('B'), 38);
  const StructureMeasures measures = structureOf(OccupancyBits::fromRows(state.rows()));
  EXPECT_GE(measures.largestCluster * 76, 21);

  const struct {
    int rows, cols;
    double density;
  } tori[] = {{16, 16, 0.3}, {30, 30, 0.5}, {12, 70, 0.12}, {64, 64, 0.12}};
  for (const auto& t : tori) {
    for (const std::uint32_t seed : {1u, 1700000000u}) {
      Planes jam(t.rows, t.cols);
      Planes nucleus(t.rows, t.cols);
      const std::int64_t each = canonicalCounts(t.rows, t.cols, t.density).a;
      const std::int64_t gas = std::min<std::int64_t>(
          each, std::llround(std::sqrt(static_cast<double>(t.rows) * t.cols) / 2));
      RandomSource a(seed);
      RandomSource b(seed);
      EXPECT_EQ(fillCompactJam(jam.shape, jam.words.data(), t.density, classes, a),
                fillNucleus(nucleus.shape, nucleus.words.data(), t.density, 2 * (each - gas),
                            classes, b));
      EXPECT_EQ(nucleus.rows(), jam.rows()) << t.rows << "x" << t.cols;
      const CounterGenerator generator(seed);
      CounterStream c(generator);
      CounterStream d(generator);
      Planes jamByCounter(t.rows, t.cols);
      Planes nucleusByCounter(t.rows, t.cols);
      fillCompactJam(jamByCounter.shape, jamByCounter.words.data(), t.density, classes, c);
      fillNucleus(nucleusByCounter.shape, nucleusByCounter.words.data(), t.density,
                  2 * (each - gas), classes, d);
      EXPECT_EQ(nucleusByCounter.rows(), jamByCounter.rows());
    }
  }
}

TEST(ChangeParticles, ARampAddsAndRemovesAtRandomSitesKeepingTheRest) {
  Planes state(10, 12);
  RandomSource draws(1700000000u);
  fillJamRing(state.shape, state.words.data(), 0.1, classes, draws);
  const std::vector<std::string> before = state.rows();
  ASSERT_EQ(state.count('A'), 6);
  // Up: 6 -> 18 of each; every earlier particle stays where it was.
  changeParticles(state.shape, state.words.data(), 18, 18, classes, draws);
  EXPECT_EQ(state.count('A'), 18);
  EXPECT_EQ(state.count('B'), 18);
  const std::vector<std::string> up = state.rows();
  for (std::size_t i = 0; i < 10; ++i) {
    for (std::size_t j = 0; j < 12; ++j) {
      if (before[i][j] != ' ') {
        EXPECT_EQ(up[i][j], before[i][j]) << i << "," << j;
      }
    }
  }
  // Down, and the species apart: what is left is a subset of what was.
  changeParticles(state.shape, state.words.data(), 4, 9, classes, draws);
  EXPECT_EQ(state.count('A'), 4);
  EXPECT_EQ(state.count('B'), 9);
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 12; ++j) {
      const auto at = [](int k) { return static_cast<std::size_t>(k); };
      if (state.at(i, j) != ' ') {
        EXPECT_EQ(state.at(i, j), up[at(i)][at(j)]);
      }
    }
  }
  // No room: a species fills what is empty and stops; no change takes no draw.
  const std::uint64_t taken =
      changeParticles(state.shape, state.words.data(), 100, 100, classes, draws);
  EXPECT_EQ(state.count('A') + state.count('B'), 120);
  EXPECT_GE(taken, 4u * 107u);
  EXPECT_EQ(changeParticles(state.shape, state.words.data(), state.count('A'), state.count('B'),
                            classes, draws),
            0u);
}

}  // namespace
