// The drift of a run's measuring window as the scan reports it (drift_z):
// its test's t as a normal deviate, on series of known drift and on series
// known to be stationary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "model/jam_rule.h"
#include "scan/statistics.h"

namespace {

// The drift_z a window gets: its t as the normal deviate of the same tail.
std::optional<double> zOf(const DriftEstimate& drift) {
  const std::optional<DriftTest> test = drift.test();
  if (!test) return std::nullopt;
  return stats::normalEquivalentOfT(test->t, test->degreesOfFreedom);
}

TEST(Stationarity, FlatAndDriftingSeries) {
  // Flat with noise: a fixed pseudo-random sequence around 10.
  DriftEstimate flat(1000);
  std::uint32_t state = 12345;
  for (int t = 0; t < 1000; ++t) {
    state = state * 1664525u + 1013904223u;
    flat.add(10 + static_cast<double>(state >> 16) / 65536.0 - 0.5);
  }
  ASSERT_TRUE(zOf(flat).has_value());
  EXPECT_LT(std::abs(*zOf(flat)), 3);
  // The same noise on a slow decay, as a current settling into a jam.
  DriftEstimate drifting(1000);
  state = 12345;
  for (int t = 0; t < 1000; ++t) {
    state = state * 1664525u + 1013904223u;
    drifting.add(10 * std::exp(-t / 500.0) + static_cast<double>(state >> 16) / 65536.0 - 0.5);
  }
  ASSERT_TRUE(zOf(drifting).has_value());
  EXPECT_LT(*zOf(drifting), -3);
  // A straight line, however gentle its slope beside the noise.
  DriftEstimate line(1000);
  for (int t = 0; t < 1000; ++t) line.add(10 - 0.0001 * t + (t % 2 == 0 ? 0.01 : -0.01));
  EXPECT_LT(*zOf(line), -3);
  // On a line exactly: no error, so no drift or an infinite one.
  DriftEstimate still(10);
  for (int t = 0; t < 10; ++t) still.add(4);
  EXPECT_EQ(zOf(still), 0.0);
  DriftEstimate ramp(8);
  for (int t = 0; t < 8; ++t) ramp.add(t);
  EXPECT_TRUE(std::isinf(*zOf(ramp)) && *zOf(ramp) > 0);
  // Too short a window to have two halves of blocks.
  DriftEstimate shortWindow(3);
  for (int t = 0; t < 3; ++t) shortWindow.add(t);
  EXPECT_FALSE(zOf(shortWindow).has_value());
}

TEST(Stationarity, TheTailOfTIsTheNormalsTail) {
  // Student's t quantiles of two-sided tail 0.0027 (that of |z| = 3).
  const struct {
    double df, t;
  } quantiles[] = {{1, 235.8}, {3, 9.219}, {6, 4.904}, {14, 3.6358}, {1e6, 3.0}};
  for (const auto& q : quantiles) {
    EXPECT_NEAR(stats::normalEquivalentOfT(q.t, q.df), 3, 2e-3) << q.df;
    EXPECT_NEAR(stats::normalEquivalentOfT(-q.t, q.df), -3, 2e-3) << q.df;
  }
  EXPECT_EQ(stats::normalEquivalentOfT(0, 6), 0);
  EXPECT_NEAR(stats::normalEquivalentOfT(1.943, 6), 1.6449, 2e-3);  // the 10 % tail
}

// Series known to be stationary, white or correlated as a current is from
// one step to the next, flagged |z| >= 3 about as often as a normal is
// (0.27 %); the ratio of the halves' difference to its error read as a normal,
// with 8 blocks a half, flagged 1 to 2.6 % of them.
TEST(Stationarity, FalseAlarmsUnderTheNullAreANormalsRate) {
  std::uint64_t state = 88172645463325252ull;
  const auto uniform = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  };
  const double pi = std::acos(-1.0);
  const struct {
    double correlation;  // of neighbouring steps, AR(1)
    int window;
  } nulls[] = {{0, 100}, {0.3, 32}, {0.3, 100}, {0.3, 400}};
  for (const auto& null : nulls) {
    const int series = 20000;
    int flagged = 0;
    for (int s = 0; s < series; ++s) {
      DriftEstimate drift(null.window);
      double value = 0;
      for (int t = -50; t < null.window; ++t) {
        const double normal = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * pi * uniform());
        value = null.correlation * value + normal;
        if (t >= 0) drift.add(value);
      }
      flagged += std::abs(*zOf(drift)) >= 3 ? 1 : 0;
    }
    const double rate = static_cast<double>(flagged) / series;
    EXPECT_GT(rate, 0.001) << null.correlation << " " << null.window;
    EXPECT_LT(rate, 0.005) << null.correlation << " " << null.window;
  }
}

}  // namespace
