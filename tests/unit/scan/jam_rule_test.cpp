// The scan's judgement of a run: the jam rule with its hysteresis and the
// drift of the measuring window.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model/jam_rule.h"

namespace {

TEST(JamRule, ThresholdsFollowTheParticleCount) {
  // 5 / sqrt(100) = 0.5 is above the 0.3 floor; 5 / sqrt(900) = 0.167 is not.
  EXPECT_DOUBLE_EQ(JamThresholds::forParticles(100).jammed, 0.5);
  EXPECT_DOUBLE_EQ(JamThresholds::forParticles(100).free, 0.25);
  EXPECT_DOUBLE_EQ(JamThresholds::forParticles(900).jammed, 0.3);
  EXPECT_DOUBLE_EQ(JamThresholds::forParticles(900).free, 0.15);
  EXPECT_TRUE(std::isinf(JamThresholds::forParticles(0).jammed));
}

// 900 particles: jammed from a three-sample mean of 0.3, free below 0.15.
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
    JamTracker tracker(900);
    for (std::size_t k = 0; k < c.phi.size(); ++k)
      tracker.add(10 * static_cast<std::int64_t>(k + 1), c.phi[k], k >= 3);
    std::ostringstream name;
    for (const double phi : c.phi) name << phi << ' ';
    EXPECT_EQ(tracker.firstJam(), c.firstJam) << name.str();
    EXPECT_EQ(tracker.switches(), c.switches) << name.str();
    ASSERT_TRUE(tracker.jammedShare().has_value()) << name.str();
    EXPECT_DOUBLE_EQ(*tracker.jammedShare(), *c.share) << name.str();
    EXPECT_EQ(tracker.jammedAtEnd(), c.jammedAtEnd) << name.str();
    EXPECT_EQ(tracker.firstRelease(), c.firstRelease) << name.str();
  }
  const JamTracker unsampled(900);
  EXPECT_FALSE(unsampled.jammedAtEnd().has_value());
  EXPECT_FALSE(unsampled.jammedShare().has_value());
}

TEST(Stationarity, FlatAndDriftingSeries) {
  // Flat with noise: a fixed pseudo-random sequence around 10.
  DriftEstimate flat(1000);
  std::uint32_t state = 12345;
  for (int t = 0; t < 1000; ++t) {
    state = state * 1664525u + 1013904223u;
    flat.add(10 + static_cast<double>(state >> 16) / 65536.0 - 0.5);
  }
  ASSERT_TRUE(flat.z().has_value());
  EXPECT_LT(std::abs(*flat.z()), 3);
  // The same noise on a slow decay, as a current settling into a jam.
  DriftEstimate drifting(1000);
  state = 12345;
  for (int t = 0; t < 1000; ++t) {
    state = state * 1664525u + 1013904223u;
    drifting.add(10 * std::exp(-t / 500.0) + static_cast<double>(state >> 16) / 65536.0 - 0.5);
  }
  ASSERT_TRUE(drifting.z().has_value());
  EXPECT_LT(*drifting.z(), -3);
  // Constant halves: no error, so no drift or an infinite one.
  DriftEstimate still(10);
  for (int t = 0; t < 10; ++t) still.add(4);
  EXPECT_EQ(still.z(), 0.0);
  DriftEstimate step(10);
  for (int t = 0; t < 10; ++t) step.add(t < 5 ? 4 : 5);
  EXPECT_TRUE(std::isinf(*step.z()) && *step.z() > 0);
  // Too short a window to have two halves of blocks.
  DriftEstimate shortWindow(3);
  for (int t = 0; t < 3; ++t) shortWindow.add(t);
  EXPECT_FALSE(shortWindow.z().has_value());
}

}  // namespace
