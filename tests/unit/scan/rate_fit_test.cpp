#include "scan/rate_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Uniform numbers in (0, 1], the same on every platform.
class Uniform {
 public:
  explicit Uniform(std::uint64_t seed) : state_(seed) {}
  double next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) + 1) / 9007199254740992.0;
  }

 private:
  std::uint64_t state_;
};

// The known rate of the synthetic runs: 5e-10 per site and step at 0.13,
// 12.2 times more per 0.01 of density (log r linear, slope 250).
double trueRate(double x) { return 5e-10 * std::exp(250 * (x - 0.13)); }

// 40 runs on 128 x 128 at each of 0.11 to 0.14, exponential waits drawn
// at the known rate, censored at step 20000 as a run's end censors them.
stats::RateObservations syntheticRuns(Uniform& uniform) {
  const double sites = 128.0 * 128.0;
  const double end = 20000;
  stats::RateObservations data;
  for (int p = 0; p <= 6; ++p) {
    const double x = 0.11 + 0.005 * p;
    for (int run = 0; run < 40; ++run) {
      const double wait = -std::log(uniform.next()) / (trueRate(x) * sites);
      data.x.push_back(x);
      data.event.push_back(wait < end ? 1 : 0);
      data.exposure.push_back(sites * std::min(wait, end));
      data.nominal.push_back(x);
    }
  }
  return data;
}

TEST(RateFit, RecoversAKnownRateWithinItsIntervalInNineOfTenScans) {
  Uniform uniform(1);
  const int repetitions = 200;
  int rateCovered = 0, factorCovered = 0, fitted = 0;
  for (int r = 0; r < repetitions; ++r) {
    const std::optional<stats::RateFit> fit = stats::fitRateCurve(syntheticRuns(uniform));
    if (!fit) continue;
    ++fitted;
    for (const double x : {0.12, 0.13}) {
      const stats::Interval rate = fit->curve.rateInterval(x);
      rateCovered += rate.low <= trueRate(x) && trueRate(x) <= rate.high ? 1 : 0;
    }
    const stats::Interval factor = fit->curve.factorInterval(0.125);
    factorCovered += factor.low <= std::exp(2.5) && std::exp(2.5) <= factor.high ? 1 : 0;
  }
  EXPECT_EQ(fitted, repetitions);
  EXPECT_GE(rateCovered, 0.9 * 2 * repetitions);
  EXPECT_GE(factorCovered, 0.9 * repetitions);
}

TEST(RateFit, PredictsTheDensityOfARateWithinTheRuns) {
  Uniform uniform(7);
  const std::optional<stats::RateFit> fit = stats::fitRate(syntheticRuns(uniform), 2);
  ASSERT_TRUE(fit);
  const stats::RateCurve& curve = fit->curve;
  // The density where the fitted rate is 5e-10 is near the true 0.13, its
  // interval around it from the pointwise bounds of the curve.
  const std::optional<double> x = curve.densityOfRate(5e-10);
  const std::optional<stats::Interval> interval = curve.densityOfRateInterval(5e-10);
  ASSERT_TRUE(x && interval);
  EXPECT_NEAR(curve.rate(*x), 5e-10, 1e-15);
  EXPECT_LT(interval->low, *x);
  EXPECT_GT(interval->high, *x);
  EXPECT_NEAR(*x, 0.13, 0.004);
  // Rates the runs' densities do not reach give nothing.
  EXPECT_FALSE(curve.densityOfRate(1e-14));
  EXPECT_FALSE(curve.densityOfRate(1e-6));
}

TEST(RateFit, NoCurveWithoutEventsAtTwoPoints) {
  stats::RateObservations data;
  // Events at the highest density alone: the likelihood grows without
  // bound as the slope does. Each point's runs scatter in density, which
  // must not stand in for a second density.
  for (int p = 0; p < 3; ++p) {
    for (int run = 0; run < 6; ++run) {
      data.x.push_back(0.10 + 0.005 * p + 1e-5 * run);
      data.exposure.push_back(1e9);
      data.event.push_back(p == 2 && run % 2 == 0 ? 1 : 0);
      data.nominal.push_back(0.10 + 0.005 * p);
    }
  }
  EXPECT_FALSE(stats::fitRate(data, 2));
  EXPECT_FALSE(stats::fitRateCurve(data));
  // With events at a second point the line is there, but not a curvature.
  data.event[6] = 1;
  EXPECT_TRUE(stats::fitRate(data, 2));
  EXPECT_FALSE(stats::fitRate(data, 3));
  EXPECT_EQ(stats::fitRateCurve(data)->curve.terms(), 2);
}

// Weibull times of exponent k and scale 1000, censored at 1500.
void weibullRuns(Uniform& uniform, double k, std::vector<double>& time, std::vector<int>& event) {
  time.clear();
  event.clear();
  for (int run = 0; run < 100; ++run) {
    const double t = 1000 * std::pow(-std::log(uniform.next()), 1 / k);
    time.push_back(std::min(t, 1500.0));
    event.push_back(t < 1500 ? 1 : 0);
  }
}

TEST(WeibullFit, RecoversTheExponentWithinItsIntervalInNineOfTenSamples) {
  Uniform uniform(3);
  std::vector<double> time;
  std::vector<int> event;
  for (const double k : {0.7, 1.0, 2.0}) {
    int covered = 0;
    for (int r = 0; r < 200; ++r) {
      weibullRuns(uniform, k, time, event);
      const std::optional<stats::WeibullFit> fit = stats::fitWeibull(time, event);
      ASSERT_TRUE(fit);
      covered += fit->interval.low <= k && k <= fit->interval.high ? 1 : 0;
    }
    EXPECT_GE(covered, 180) << "k = " << k;
  }
}

TEST(WeibullFit, AnExponentNeedsTwoEventTimes) {
  EXPECT_FALSE(stats::fitWeibull({100, 200, 300}, {1, 0, 0}));
  EXPECT_FALSE(stats::fitWeibull({100, 100, 300}, {1, 1, 0}));
  EXPECT_FALSE(stats::fitWeibull({0, 100, 300}, {1, 1, 0}));
  // Two events and the scale where the likelihood peaks: for k fixed,
  // lambda^k = sum t^k / events.
  const std::optional<stats::WeibullFit> fit = stats::fitWeibull({100, 200, 300}, {1, 1, 0});
  ASSERT_TRUE(fit);
  const double k = fit->exponent;
  EXPECT_NEAR(std::pow(fit->scale, k), (std::pow(100, k) + std::pow(200, k) + std::pow(300, k)) / 2,
              1e-6 * std::pow(300, k));
}

}  // namespace
