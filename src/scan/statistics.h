#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The statistics of the summary and phase tables, on plain vectors of
// per-run values, so that a table joined from a cluster's parts gives the
// same figures as one process.
namespace stats {

struct Interval {
  double low = 0;
  double high = 0;
};

// The standard normal quantile, by bisection on the distribution function.
double normalQuantile(double p);

// The regularised incomplete beta function I_x(a, b), for a, b > 0 and
// x in [0, 1], by its continued fraction.
double incompleteBeta(double a, double b, double x);
// The x in [0, 1] with I_x(a, b) = p, by bisection on I, which grows with x.
double inverseIncompleteBeta(double a, double b, double p);

// The normal deviate with the same two-sided tail as Student's t with `df`
// degrees of freedom (df > 0) gives `t`, of t's sign: so that |z| >= 3 is as
// rare under the null (0.27 %) whatever the degrees of freedom. Infinite
// for an infinite t, or one whose tail is below what a double holds.
double normalEquivalentOfT(double t, double df);

// The exact (Clopper-Pearson) interval of a binomial share: it covers the
// true share with at least `confidence` whatever the share, also at 0 of n
// and n of n, where the normal approximation fails. trials > 0.
Interval clopperPearson(std::int64_t successes, std::int64_t trials, double confidence = 0.95);

// The regularised lower incomplete gamma function P(a, x), for a > 0 and
// x >= 0: by its series below a + 1, by its continued fraction above.
double incompleteGamma(double a, double x);

// The exact (Garwood) interval of a Poisson mean from `events` counted: the
// means whose chance of giving at least (low) or at most (high) that many
// is (1 - confidence) / 2. From 0 events the lower bound is 0.
Interval poissonMean(std::int64_t events, double confidence = 0.95);

// Mean and standard error of the mean (0 with fewer than two values).
struct MeanAndError {
  double mean = 0;
  double error = 0;
};
MeanAndError meanAndError(const std::vector<double>& values);

// The q-quantile of values, interpolated linearly between order statistics
// (the common definition: position q (n - 1) in the sorted values). values
// non-empty, q in [0, 1].
double quantile(std::vector<double> values, double q);

// p(x) = 1 / (1 + exp(-(x - center) / width)), fitted to 0/1 outcomes by
// maximum likelihood.
struct LogisticFit {
  double center = 0;  // where p = 1/2
  double width = 0;   // the x distance from p = 1/2 to p = 1/(1 + e^-1)
  // When every 0 lies at or below every 1 in x (or above), the likelihood
  // grows without bound as the width shrinks: then center is the middle of
  // the gap and width 0.
  bool separated = false;
  // Whether Newton's method reached the maximum of the likelihood; a fit
  // that did not is no answer.
  bool converged = true;
};
// Nothing when all outcomes are alike or x has no spread: no curve fits.
std::optional<LogisticFit> fitLogistic(const std::vector<double>& x,
                                       const std::vector<int>& outcome);

// The percentile bootstrap interval of the fitted center: `resamples`
// resamplings of the runs with replacement, drawn from `seed`, so that the
// same inputs and seed give the same interval. Resamples without a center
// (all outcomes alike) are left out; nothing when more than half are.
std::optional<Interval> bootstrapCenter(const std::vector<double>& x,
                                        const std::vector<int>& outcome, int resamples,
                                        std::uint64_t seed, double confidence = 0.95);

// The Kaplan-Meier estimate of the survival S(t) = P(T > t) from times that
// are either an event (observed) or a censoring (the run ended first).
struct SurvivalStep {
  double time = 0;      // an event time
  double survival = 0;  // S just after it
  // The pointwise interval on the log(-log S) scale with Greenwood's
  // variance, which stays within [0, 1]; at S = 0 from 0 to the last upper
  // value.
  Interval interval;
  std::int64_t atRisk = 0;
  std::int64_t events = 0;
};
std::vector<SurvivalStep> kaplanMeier(const std::vector<double>& time,
                                      const std::vector<int>& observed, double confidence = 0.95);

// The median of the survival (the first time S <= 1/2), with the times where
// the interval's lower and upper curves first reach 1/2. Absent when S stays
// above 1/2, and the upper bound absent when the upper curve does.
struct SurvivalMedian {
  double median = 0;
  double low = 0;
  std::optional<double> high;
};
std::optional<SurvivalMedian> survivalMedian(const std::vector<SurvivalStep>& steps);

}  // namespace stats
