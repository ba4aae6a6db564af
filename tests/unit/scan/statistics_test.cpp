#include "scan/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Reference values from SciPy 1.10 (scipy.special.betainc, scipy.stats.beta.ppf,
// scipy.optimize on the logistic likelihood, numpy.quantile), computed apart
// from this code.

TEST(Statistics, IncompleteBetaMatchesReference) {
  EXPECT_NEAR(stats::incompleteBeta(2.5, 3.5, 0.3), 0.2967529892956661, 1e-13);
  EXPECT_NEAR(stats::incompleteBeta(0.5, 40, 0.01), 0.6286139767460155, 1e-13);
  EXPECT_NEAR(stats::incompleteBeta(30, 2, 0.97), 0.7619134302319994, 1e-13);
  EXPECT_EQ(stats::incompleteBeta(2, 3, 0), 0);
  EXPECT_EQ(stats::incompleteBeta(2, 3, 1), 1);
}

struct BinomialCase {
  std::int64_t successes;
  std::int64_t trials;
  double low;
  double high;
};

TEST(Statistics, ClopperPearsonMatchesReference) {
  const BinomialCase cases[] = {
      {0, 10, 0.0, 0.3084971078187608},
      {3, 10, 0.06673951117773447, 0.6524528500599973},
      {10, 10, 0.6915028921812392, 1.0},
      {17, 50, 0.21205471343538174, 0.48765248772158837},
      {1, 1, 0.025, 1.0},
      {120, 1000, 0.10050092374816787, 0.14176686379282544},
  };
  for (const BinomialCase& c : cases) {
    const stats::Interval interval = stats::clopperPearson(c.successes, c.trials);
    EXPECT_NEAR(interval.low, c.low, 1e-12) << c.successes << " of " << c.trials;
    EXPECT_NEAR(interval.high, c.high, 1e-12) << c.successes << " of " << c.trials;
  }
}

// The Poisson values k = 0, 1 and 10 are the textbook table's (Garwood
// 1936: 3.689; 0.0253 to 5.572; 4.795 to 18.39), the others and the gamma
// values mpmath 1.3's at 30 digits.
TEST(Statistics, IncompleteGammaMatchesReference) {
  const double cases[][3] = {
      {0.5, 0.2, 0.47291074313446193}, {3, 2.5, 0.45618688411667048},
      {10, 15, 0.93014633930059023},   {100, 90, 0.15822098918643017},
      {2.5, 40, 0.99999999999999916},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(stats::incompleteGamma(c[0], c[1]), c[2], 1e-13) << c[0] << ", " << c[1];
  }
  EXPECT_EQ(stats::incompleteGamma(2, 0), 0);
}

TEST(Statistics, PoissonIntervalMatchesReference) {
  const struct {
    std::int64_t events;
    double low;
    double high;
    double tolerance;
  } cases[] = {
      {0, 0, 3.689, 5e-4},
      {1, 0.0253, 5.572, 5e-4},
      {10, 4.795, 18.39, 5e-3},
      {0, 0, 3.6888794541139354, 1e-10},
      {1, 0.025317807984289877, 5.5716433909388975, 1e-10},
      {2, 0.24220927854396491, 7.2246876677239596, 1e-10},
      {10, 4.7953886961324337, 18.390356042017777, 1e-10},
      {100, 81.363991250923141, 121.62679379242639, 1e-9},
      {1000, 938.97301840769522, 1063.952136016302, 1e-8},
  };
  for (const auto& c : cases) {
    const stats::Interval interval = stats::poissonMean(c.events);
    EXPECT_NEAR(interval.low, c.low, c.tolerance) << c.events;
    EXPECT_NEAR(interval.high, c.high, c.tolerance) << c.events;
  }
}

TEST(Statistics, QuantilesAndMean) {
  const std::vector<double> values = {3, 1, 4, 1, 5, 9, 2, 6};
  EXPECT_DOUBLE_EQ(stats::quantile(values, 0.25), 1.75);
  EXPECT_DOUBLE_EQ(stats::quantile(values, 0.5), 3.5);
  EXPECT_NEAR(stats::quantile(values, 0.9), 6.9, 1e-12);
  EXPECT_DOUBLE_EQ(stats::quantile({7}, 0.3), 7);
  const stats::MeanAndError m = stats::meanAndError({1, 2, 3, 4});
  EXPECT_DOUBLE_EQ(m.mean, 2.5);
  EXPECT_NEAR(m.error, std::sqrt(5.0 / 3 / 4), 1e-15);
  EXPECT_EQ(stats::meanAndError({5}).error, 0);
}

// Jammed flags against actual densities, overlapping near 0.15.
const std::vector<double> densities = {0.10, 0.11, 0.12, 0.12, 0.13, 0.14,
                                       0.14, 0.15, 0.16, 0.17, 0.18, 0.19};
const std::vector<int> jammed = {0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};

TEST(Statistics, LogisticFitMatchesReference) {
  const std::optional<stats::LogisticFit> fit = stats::fitLogistic(densities, jammed);
  ASSERT_TRUE(fit);
  EXPECT_FALSE(fit->separated);
  EXPECT_TRUE(fit->converged);
  EXPECT_NEAR(fit->center, 0.15369485073448666, 1e-8);
  EXPECT_NEAR(fit->width, 0.028284251781044784, 1e-8);
  // The outcomes turned round give the same curve falling: a negative width.
  std::vector<int> free;
  free.reserve(jammed.size());
  for (const int j : jammed) free.push_back(1 - j);
  const std::optional<stats::LogisticFit> falling = stats::fitLogistic(densities, free);
  ASSERT_TRUE(falling);
  EXPECT_TRUE(falling->converged);
  EXPECT_NEAR(falling->center, fit->center, 1e-8);
  EXPECT_NEAR(falling->width, -fit->width, 1e-8);
}

TEST(Statistics, LogisticFitWithoutAFiniteCurve) {
  // All alike, or no spread in x: nothing to fit.
  EXPECT_FALSE(stats::fitLogistic({0.1, 0.2, 0.3}, {1, 1, 1}));
  EXPECT_FALSE(stats::fitLogistic({0.2, 0.2, 0.2}, {0, 1, 0}));
  // Separated, also when the two touch at one x: the middle of the gap.
  const std::optional<stats::LogisticFit> gap =
      stats::fitLogistic({0.1, 0.12, 0.2, 0.3}, {0, 0, 1, 1});
  ASSERT_TRUE(gap);
  EXPECT_TRUE(gap->separated);
  EXPECT_DOUBLE_EQ(gap->center, 0.16);
  EXPECT_EQ(gap->width, 0);
  const std::optional<stats::LogisticFit> touching =
      stats::fitLogistic({0.1, 0.2, 0.2, 0.3}, {0, 0, 1, 1});
  ASSERT_TRUE(touching);
  EXPECT_TRUE(touching->separated);
  EXPECT_DOUBLE_EQ(touching->center, 0.2);
}

// Flags drawn from a logistic curve (center 0.15, width 0.012) at 41
// densities. The reference resampled them with the same SplitMix64 stream
// (seed 1700000000, index = next() mod n) and fitted each resample with
// SciPy's trust-region optimiser.
TEST(Statistics, BootstrapMatchesReferenceAndRepeats) {
  std::vector<double> x;
  for (int i = 0; i <= 40; ++i) x.push_back(0.1 + 0.0025 * i);
  const std::vector<int> y = {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                              1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::optional<stats::LogisticFit> fit = stats::fitLogistic(x, y);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->center, 0.1539849056939108, 1e-9);
  const std::optional<stats::Interval> interval = stats::bootstrapCenter(x, y, 200, 1700000000u);
  ASSERT_TRUE(interval);
  EXPECT_NEAR(interval->low, 0.14161636263793925, 1e-8);
  EXPECT_NEAR(interval->high, 0.1656053376645925, 1e-8);
  const std::optional<stats::Interval> again = stats::bootstrapCenter(x, y, 200, 1700000000u);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->low, interval->low);
  EXPECT_EQ(again->high, interval->high);
  EXPECT_FALSE(stats::bootstrapCenter({0.1, 0.2}, {1, 1}, 50, 1));
}

// Worked by hand: 8 runs, events at 2, 4, 4, 7, 9, censored at 3, 5, 8.
// S(2) = 7/8; S(4) = 7/8 * 4/6; S(7) = S(4) * 2/3; S(9) = 0. The intervals'
// reference is S^exp(+-z sqrt(G) / |log S|), with Greenwood's sum G.
TEST(Statistics, KaplanMeierOfAHandWorkedTable) {
  const std::vector<double> time = {4, 2, 3, 9, 5, 4, 8, 7};
  const std::vector<int> observed = {1, 1, 0, 1, 0, 1, 0, 1};
  const std::vector<stats::SurvivalStep> steps = stats::kaplanMeier(time, observed);
  ASSERT_EQ(steps.size(), 4u);
  const double expected[][5] = {
      {2, 0.875, 0.3870000140320252, 0.981392965878966, 8},
      {4, 0.5833333333333334, 0.1801888910128228, 0.8440686916574577, 6},
      {7, 0.3888888888888889, 0.06300281146885867, 0.7242227555366959, 3},
      {9, 0, 0, 0.7242227555366959, 1},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].time, expected[i][0]);
    EXPECT_NEAR(steps[i].survival, expected[i][1], 1e-15);
    EXPECT_NEAR(steps[i].interval.low, expected[i][2], 1e-9);
    EXPECT_NEAR(steps[i].interval.high, expected[i][3], 1e-9);
    EXPECT_EQ(steps[i].atRisk, static_cast<std::int64_t>(expected[i][4]));
  }
  EXPECT_EQ(steps[1].events, 2);

  const std::optional<stats::SurvivalMedian> median = stats::survivalMedian(steps);
  ASSERT_TRUE(median);
  EXPECT_EQ(median->median, 7);
  EXPECT_EQ(median->low, 2);  // the lower curve is 0.387 there
  EXPECT_FALSE(median->high);
}

TEST(Statistics, SurvivalWithFewEvents) {
  // Fewer than half end: no median.
  const std::vector<stats::SurvivalStep> steps = stats::kaplanMeier({5, 10, 10, 10}, {1, 0, 0, 0});
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_DOUBLE_EQ(steps[0].survival, 0.75);
  EXPECT_FALSE(stats::survivalMedian(steps));
  EXPECT_TRUE(stats::kaplanMeier({}, {}).empty());
}

}  // namespace
