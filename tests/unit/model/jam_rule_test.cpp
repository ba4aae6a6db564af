// The jam rule, the scan's judgement of a run: with its hysteresis and the
// drift of the measuring window (its test in tests/unit/scan/stationarity_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/compact_lattice.h"
#include "model/jam_rule.h"
#include "model/state_measures.h"

namespace {

TEST(JamRule, ThresholdsFollowTheParticleCount) {
  // 5 / sqrt(100) = 0.5 is above the 0.3 floor; 5 / sqrt(900) = 0.167 is not.
  EXPECT_DOUBLE_EQ(JamThresholds::forParticles(100).jammed, 0.5);
  EXPECT_DOUBLE_EQ(JamThresholds::forParticles(100).free, 0.25);
  EXPECT_DOUBLE_EQ(JamThresholds::forParticles(900).jammed, 0.3);
  EXPECT_DOUBLE_EQ(JamThresholds::forParticles(900).free, 0.15);
  EXPECT_TRUE(std::isinf(JamThresholds::forParticles(0).jammed));
}

// One block of 900 particles: jammed from a three-sample mean of Phi_max 0.3
// (score 1), free below 0.15 (score 1/2).
TEST(JamRule, BlocksHoldAbout1024ParticlesAndAreAtLeast64Sites) {
  // (particles, sites, side): 64 from density 1/4 on; 0.05 needs 144 (143^2 * 0.05 < 1024),
  // 0.025 needs 203 (202^2 * 0.025 < 1024).
  const std::int64_t cases[][3] = {{262144, 1048576, 64}, {1048576, 1048576, 64},
                                   {52429, 1048576, 144}, {4000, 160000, 203},
                                   {1, 1048576, 32768},   {0, 900, 64}};
  for (const auto& c : cases) EXPECT_EQ(jamBlockSide(c[0], c[1]), c[2]) << c[0] << " in " << c[1];
}

TEST(JamRule, SmoothedHysteresisOnAConstructedSeries) {
  struct Case {
    std::vector<double> phi;
    std::optional<std::int64_t> firstJam;  // the step of the sample, 10 per sample
    std::int64_t switches;
    std::optional<double> share;  // of the samples from the fourth on, the window
    bool jammedAtEnd;
    std::optional<std::int64_t> firstRelease = std::nullopt;  // the first jam's end
  };
  // The first samples are smoothed over those there are.
  const Case cases[] = {
      // Free throughout: one crest of 0.6 lifts the mean to 0.24 only.
      {{0.05, 0.06, 0.6, 0.05, 0.04, 0.05}, std::nullopt, 0, 0.0, false},
      // The mean reaches 0.4 at the sixth sample, and stays.
      {{0.05, 0.05, 0.05, 0.4, 0.4, 0.4, 0.4}, 60, 0, 2.0 / 4, true},
      // Jammed from the first sample, then wavers between the thresholds: one jam.
      {{0.5, 0.5, 0.5, 0.2, 0.2, 0.2, 0.5, 0.2}, 10, 0, 1.0, true},
      // Jams, dissolves at the sixth, jams again at the eighth, dissolves at the twelfth.
      {{0.6, 0.6, 0.6, 0.05, 0.05, 0.05, 0.6, 0.6, 0.6, 0.05, 0.05, 0.05},
       10,
       2,
       6.0 / 9,
       false,
       60},
  };
  for (const Case& c : cases) {
    JamTracker tracker;
    for (std::size_t k = 0; k < c.phi.size(); ++k)
      tracker.add(10 * static_cast<std::int64_t>(k + 1), c.phi[k] / 0.3, k >= 3);
    std::ostringstream name;
    for (const double phi : c.phi) name << phi << ' ';
    EXPECT_EQ(tracker.firstJam(), c.firstJam) << name.str();
    EXPECT_EQ(tracker.switches(), c.switches) << name.str();
    ASSERT_TRUE(tracker.jammedShare().has_value()) << name.str();
    EXPECT_DOUBLE_EQ(*tracker.jammedShare(), *c.share) << name.str();
    EXPECT_EQ(tracker.jammedAtEnd(), c.jammedAtEnd) << name.str();
    EXPECT_EQ(tracker.firstRelease(), c.firstRelease) << name.str();
  }
  const JamTracker unsampled;
  EXPECT_FALSE(unsampled.jammedAtEnd().has_value());
  EXPECT_FALSE(unsampled.jammedShare().has_value());
}

// A hand-built torus: a gas of density `gas` (a fixed pseudo-random fill)
// and jams centred at `centres`, each the sites with |u| < width / 2 and
// |v| <= length, u = di + dj along the drive and v = di - dj across it from
// the centre, A on the upstream half (u < 0) and B downstream.
struct Jam {
  int i = 0;
  int j = 0;
};

OccupancyBits torusWith(int n, double gas, const std::vector<Jam>& jams, int length, int width) {
  OccupancyBits state = OccupancyBits::empty(n, n);
  std::mt19937 engine(12345);
  const auto threshold = static_cast<std::uint32_t>(gas * 4294967296.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::uint32_t draw = static_cast<std::uint32_t>(engine());
      if (draw < threshold) state.set(i, j, (engine() & 1u) != 0);
    }
  }
  const auto offset = [n](int x, int x0) { return ((x - x0 + n / 2) % n + n) % n - n / 2; };
  for (const Jam& jam : jams) {
    for (int di = -length; di <= length; ++di) {
      for (int dj = -length; dj <= length; ++dj) {
        const int u = di + dj, v = di - dj;
        if (2 * std::abs(u) >= width || std::abs(v) > length) continue;
        const int i = ((jam.i + di) % n + n) % n, j = ((jam.j + dj) % n + n) % n;
        if (offset(i, jam.i) == di && offset(j, jam.j) == dj) state.set(i, j, u >= 0);
      }
    }
  }
  return state;
}

// The jams of a large torus are seen whatever their number, though they
// cancel each other's modes over the whole torus; no homogeneous state is
// jammed at any size; a bias-1 run with half of its particles in one jam is
// jammed.
TEST(JamRule, SeesEveryJamAtEverySizeAndNoHomogeneousState) {
  std::vector<Jam> twelve;
  twelve.reserve(12);
  for (int k = 0; k < 12; ++k) twelve.push_back({(k * 173 + 31) % 512, (k * 97 + 300) % 512});
  struct Case {
    const char* name = "";
    OccupancyBits state;
    bool jammed = false;
  };
  const Case cases[] = {
      {"one jam on 512^2", torusWith(512, 0.1, {{200, 300}}, 100, 30), true},
      {"two jams on 512^2", torusWith(512, 0.1, {{100, 100}, {356, 356}}, 100, 30), true},
      {"twelve jams on 512^2", torusWith(512, 0.1, twelve, 40, 20), true},
      {"gas at 0.5 on 1024^2", torusWith(1024, 0.5, {}, 0, 0), false},
      {"gas at 0.05 on 512^2", torusWith(512, 0.05, {}, 0, 0), false},
      {"gas at 0.9 on 256^2", torusWith(256, 0.9, {}, 0, 0), false},
      {"gas at 0.2 on 30^2", torusWith(30, 0.2, {}, 0, 0), false},
      {"one jam on 30^2", torusWith(30, 0.05, {{15, 15}}, 10, 8), true},
  };
  for (const Case& c : cases) {
    const double score = jamScoreOf(c.state);
    if (c.jammed) {
      EXPECT_GE(score, JamTracker::jammedScore) << c.name;
    } else {
      // Free by a margin: half of the way to the free threshold.
      EXPECT_LT(score, JamTracker::freeScore / 2) << c.name;
    }
  }
  // The whole torus's modes miss the jams that the blocks see.
  EXPECT_LT(structureOf(cases[2].state).phiMax, 0.1);
  EXPECT_LT(structureOf(cases[0].state).phiMax,
            JamThresholds::forParticles(cases[0].state.particleCount()).jammed);

  // Bias 1 on 256 x 256 at 0.14, second 1700000000: the first state, one
  // every 100 steps, with about half of the particles in one jam.
  CompactLattice run(RunSettings{256, 256, 0.14, 1.0, 1700000000u});
  double largest = 0;
  for (int t = 0; t < 10000 && (largest < 0.4 || largest > 0.6); ++t) {
    run.sweep();
    if (t % 100 == 99) largest = structureOf(run.occupancy()).largestCluster;
  }
  ASSERT_GE(largest, 0.4);
  ASSERT_LE(largest, 0.6);
  EXPECT_GE(jamScoreOf(run.occupancy()), JamTracker::jammedScore);
}

// The pages' order parameter chart: the whole torus's Phi_max on a torus of
// one block, else the blocks' measure on the scale of a block's thresholds,
// so that the curve crosses the dashed jammed line where the score reaches 1.
TEST(JamRule, TheChartDrawsWhatTheRuleReads) {
  struct Shape {
    std::int64_t particles;
    int rows, cols;
    bool wholeTorus;
    int blockRows, blockCols;
    bool even;
    double jammed;
  };
  const Shape shapes[] = {
      {270, 30, 30, true, 30, 30, true, 5 / std::sqrt(270.0)},
      {3277, 128, 128, true, 128, 128, true, 0.3},    // under density 1/4: one block
      {78643, 512, 512, false, 64, 64, true, 0.3},    // 8 x 8 blocks of 1228
      {15000, 100, 300, false, 100, 75, true, 0.3},   // one whole side, one cut in 4
      {12000, 200, 200, false, 66, 66, false, 0.3},   // 3 blocks of 66 or 67 a side
      {0, 512, 512, true, 512, 512, true, HUGE_VAL},  // no particles, no blocks
  };
  for (const Shape& s : shapes) {
    const JamChart chart = JamChart::of(s.particles, s.rows, s.cols);
    const std::string name = std::to_string(s.particles) + " on " + std::to_string(s.rows) + "x" +
                             std::to_string(s.cols);
    EXPECT_EQ(chart.wholeTorus, s.wholeTorus) << name;
    EXPECT_EQ(chart.blockRows, s.blockRows) << name;
    EXPECT_EQ(chart.blockCols, s.blockCols) << name;
    EXPECT_EQ(chart.evenBlocks, s.even) << name;
    EXPECT_DOUBLE_EQ(chart.thresholds.jammed, s.jammed) << name;
  }
  EXPECT_EQ(JamChart::of(78643, 512, 512).name(),
            "\xce\xa6_max of the most ordered block, 64 \xc3\x97 64 sites");
  EXPECT_EQ(JamChart::of(12000, 200, 200).name(),
            "\xce\xa6_max of the most ordered block, about 66 \xc3\x97 66 sites");
  EXPECT_EQ(JamChart::of(270, 30, 30).name(), "order parameter \xce\xa6_max");

  std::vector<Jam> twelve;
  twelve.reserve(12);
  for (int k = 0; k < 12; ++k) twelve.push_back({(k * 173 + 31) % 512, (k * 97 + 300) % 512});
  const OccupancyBits states[] = {
      torusWith(512, 0.1, twelve, 40, 20), torusWith(512, 0.1, {{200, 300}}, 100, 30),
      torusWith(512, 0.3, {}, 0, 0),       torusWith(30, 0.05, {{15, 15}}, 10, 8),
      torusWith(30, 0.2, {}, 0, 0),
  };
  for (const OccupancyBits& state : states) {
    const JamChart chart = JamChart::of(state.particleCount(), state.rows, state.cols);
    const double value = chart.valueOf(state);
    const double score = jamScoreOf(state);
    EXPECT_EQ(value >= chart.thresholds.jammed, score >= JamTracker::jammedScore) << value;
    EXPECT_EQ(value < chart.thresholds.free, score < JamTracker::freeScore) << value;
    if (chart.wholeTorus) {
      EXPECT_EQ(value, structureOf(state).phiMax);  // as the charts drew it before, bit for bit
    } else {
      EXPECT_DOUBLE_EQ(value, score * chart.thresholds.jammed);
    }
  }
  // The twelve jams: their block reads about their Phi_max, the whole torus's
  // modes under a tenth of it.
  EXPECT_GT(JamChart::of(states[0].particleCount(), 512, 512).valueOf(states[0]), 0.3);
}

}  // namespace
