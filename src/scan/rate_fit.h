#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "scan/statistics.h"

// The nucleation rate as a smooth function of the density, and the shape of
// a survival: the two fits that say whether a rate per site describes the
// runs, on plain vectors of per-run values as the other statistics are.
namespace stats {

// Runs at risk of one event each: the density a run really has, its
// exposure (sites times steps at risk) and whether the event came.
struct RateObservations {
  std::vector<double> x;
  std::vector<double> exposure;
  std::vector<int> event;
  // The nominal density of each run's point: a slope needs events at two
  // such densities, a curvature at three, however the runs of one point
  // (or of one density on several tori) scatter in x.
  std::vector<double> nominal;
};

// log r(x) = c0 + c1 z + c2 z^2 with z = (x - center) / scale, the
// maximum-likelihood Poisson regression of the events on the exposures,
// with the inverse of its Fisher information for Wald intervals.
class RateCurve {
 public:
  RateCurve() = default;
  RateCurve(double center, double scale, std::vector<double> coefficients,
            std::vector<double> covariance, Interval range)
      : center_(center),
        scale_(scale),
        coefficients_(std::move(coefficients)),
        covariance_(std::move(covariance)),
        range_(range) {}

  int terms() const { return static_cast<int>(coefficients_.size()); }
  // The real densities the runs span: the curve is an answer there alone.
  Interval range() const { return range_; }
  bool covers(double x) const { return x >= range_.low && x <= range_.high; }
  RateCurve withRange(Interval range) const {
    RateCurve curve = *this;
    curve.range_ = range;
    return curve;
  }
  double logRate(double x) const;
  double rate(double x) const;
  // exp(log r +- z se), the pointwise Wald interval.
  Interval rateInterval(double x, double confidence = 0.95) const;
  // How many times r grows over `step` of density at x, with its interval.
  double factor(double x, double step = 0.01) const;
  Interval factorInterval(double x, double step = 0.01, double confidence = 0.95) const;
  // The x in the range where r(x) = target, the lowest where the curve
  // crosses it from below; nothing where it does not within the range.
  std::optional<double> densityOfRate(double target) const;
  // The same for the pointwise bounds: the upper curve reaches the target
  // first, so it gives the lower end.
  std::optional<Interval> densityOfRateInterval(double target, double confidence = 0.95) const;

 private:
  double z(double x) const { return (x - center_) / scale_; }
  // The variance of sum v_j c_j.
  double variance(const std::vector<double>& v) const;
  std::optional<double> crossing(double target, int bound, double confidence) const;

  double center_ = 0;
  double scale_ = 1;
  std::vector<double> coefficients_;
  std::vector<double> covariance_;  // terms x terms, row by row
  Interval range_;
};

struct RateFit {
  RateCurve curve;
  double logLikelihood = 0;
  std::int64_t events = 0;
  double exposure = 0;
};

// The fit with `terms` coefficients (2: log r linear in x, 3: quadratic).
// Nothing without events at `terms` nominal densities or more, or when Newton's
// method does not reach the maximum.
std::optional<RateFit> fitRate(const RateObservations& data, int terms);
// The linear fit, or the quadratic one where it raises the likelihood
// significantly (twice the gain above 3.84, the 95 % point of chi^2 with
// one degree of freedom).
std::optional<RateFit> fitRateCurve(const RateObservations& data);

// The Weibull survival S(t) = exp(-(t / lambda)^k) fitted by maximum
// likelihood to times that are events or censorings: k = 1 is a constant
// rate, k < 1 a mixture of rates (or a rate that falls), k > 1 an ageing.
struct WeibullFit {
  double exponent = 0;  // k
  double scale = 0;     // lambda
  Interval interval;    // of k, Wald on log k
};
// Nothing with fewer than two events at distinct times, or a time <= 0.
std::optional<WeibullFit> fitWeibull(const std::vector<double>& time,
                                     const std::vector<int>& observed, double confidence = 0.95);

}  // namespace stats
