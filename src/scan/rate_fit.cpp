#include "scan/rate_fit.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace stats {
namespace {

constexpr int maximumTerms = 3;
// A slope or curvature past this, in units of the runs' spread of density,
// is a likelihood that grows without bound (every event at one end), not
// a fit: the steepest onsets measured are near 3.
constexpr double implausibleCoefficient = 200;

using Matrix = std::vector<double>;  // n x n, row by row

// The inverse of a symmetric positive definite n x n matrix, by Gauss-Jordan
// elimination with partial pivoting; nothing when it is singular.
std::optional<Matrix> inverse(Matrix a, int n) {
  const auto at = [n](Matrix& m, int i, int j) -> double& {
    return m[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
             static_cast<std::size_t>(j)];
  };
  Matrix result(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i) at(result, i, i) = 1;
  for (int column = 0; column < n; ++column) {
    int pivot = column;
    for (int row = column + 1; row < n; ++row) {
      if (std::fabs(at(a, row, column)) > std::fabs(at(a, pivot, column))) pivot = row;
    }
    if (!(std::fabs(at(a, pivot, column)) > 1e-300)) return std::nullopt;
    for (int j = 0; j < n; ++j) {
      std::swap(at(a, column, j), at(a, pivot, j));
      std::swap(at(result, column, j), at(result, pivot, j));
    }
    const double diagonal = at(a, column, column);
    for (int j = 0; j < n; ++j) {
      at(a, column, j) /= diagonal;
      at(result, column, j) /= diagonal;
    }
    for (int row = 0; row < n; ++row) {
      if (row == column) continue;
      const double factor = at(a, row, column);
      for (int j = 0; j < n; ++j) {
        at(a, row, j) -= factor * at(a, column, j);
        at(result, row, j) -= factor * at(result, column, j);
      }
    }
  }
  return result;
}

// The powers 1, z, z^2 of the terms.
std::vector<double> powers(double z, int terms) {
  std::vector<double> v(static_cast<std::size_t>(terms), 1.0);
  for (std::size_t j = 1; j < v.size(); ++j) v[j] = v[j - 1] * z;
  return v;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (std::size_t j = 0; j < a.size(); ++j) sum += a[j] * b[j];
  return sum;
}

// The Poisson log-likelihood of the events, less the constant of the
// exposures: sum d eta - E e^eta.
double logLikelihood(const std::vector<double>& z, const RateObservations& data,
                     const std::vector<double>& beta) {
  double sum = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    const double eta = dot(beta, powers(z[i], static_cast<int>(beta.size())));
    sum += data.event[i] * eta - data.exposure[i] * std::exp(eta);
  }
  return sum;
}

}  // namespace

double RateCurve::logRate(double x) const { return dot(coefficients_, powers(z(x), terms())); }

double RateCurve::rate(double x) const { return std::exp(logRate(x)); }

double RateCurve::variance(const std::vector<double>& v) const {
  double sum = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    for (std::size_t j = 0; j < v.size(); ++j) sum += v[i] * covariance_[i * v.size() + j] * v[j];
  }
  return std::max(0.0, sum);
}

Interval RateCurve::rateInterval(double x, double confidence) const {
  const double half =
      normalQuantile(1 - (1 - confidence) / 2) * std::sqrt(variance(powers(z(x), terms())));
  return {std::exp(logRate(x) - half), std::exp(logRate(x) + half)};
}

namespace {

// d eta / dx as a combination of the coefficients: (0, 1, 2z) / scale.
std::vector<double> slopeTerms(double z, double scale, int terms) {
  std::vector<double> v(static_cast<std::size_t>(terms), 0.0);
  for (int j = 1; j < terms; ++j) v[static_cast<std::size_t>(j)] = j * std::pow(z, j - 1) / scale;
  return v;
}

}  // namespace

double RateCurve::factor(double x, double step) const {
  return std::exp(step * dot(coefficients_, slopeTerms(z(x), scale_, terms())));
}

Interval RateCurve::factorInterval(double x, double step, double confidence) const {
  const std::vector<double> v = slopeTerms(z(x), scale_, terms());
  const double slope = dot(coefficients_, v);
  const double half = normalQuantile(1 - (1 - confidence) / 2) * std::sqrt(variance(v));
  return {std::exp(step * (slope - half)), std::exp(step * (slope + half))};
}

std::optional<double> RateCurve::crossing(double target, int bound, double confidence) const {
  const double zq = normalQuantile(1 - (1 - confidence) / 2);
  const double goal = std::log(target);
  const auto curve = [&](double x) {
    return logRate(x) + bound * zq * std::sqrt(variance(powers(z(x), terms())));
  };
  // A grid finds the first crossing from below even where a quadratic
  // turns; bisection then fixes it.
  constexpr int cells = 256;
  double previous = range_.low;
  if (curve(previous) >= goal) return std::nullopt;
  for (int i = 1; i <= cells; ++i) {
    const double x = range_.low + (range_.high - range_.low) * i / cells;
    if (curve(x) >= goal) {
      double low = previous;
      double high = x;
      for (int k = 0; k < 100; ++k) {
        const double middle = (low + high) / 2;
        (curve(middle) < goal ? low : high) = middle;
      }
      return (low + high) / 2;
    }
    previous = x;
  }
  return std::nullopt;
}

std::optional<double> RateCurve::densityOfRate(double target) const {
  return crossing(target, 0, 0.95);
}

std::optional<Interval> RateCurve::densityOfRateInterval(double target, double confidence) const {
  const std::optional<double> low = crossing(target, 1, confidence);
  const std::optional<double> high = crossing(target, -1, confidence);
  if (!low || !high) return std::nullopt;
  return Interval{*low, *high};
}

std::optional<RateFit> fitRate(const RateObservations& data, int terms) {
  if (terms < 1 || terms > maximumTerms) return std::nullopt;
  std::set<double> densitiesWithEvents;
  double runs = 0, sum = 0, events = 0, exposure = 0;
  Interval range{HUGE_VAL, -HUGE_VAL};
  for (std::size_t i = 0; i < data.x.size(); ++i) {
    if (!(data.exposure[i] > 0)) continue;
    if (data.event[i] != 0) densitiesWithEvents.insert(data.nominal[i]);
    runs += 1;
    sum += data.x[i];
    events += data.event[i];
    exposure += data.exposure[i];
    range = {std::min(range.low, data.x[i]), std::max(range.high, data.x[i])};
  }
  if (static_cast<int>(densitiesWithEvents.size()) < terms || range.low == range.high) {
    return std::nullopt;
  }
  // Standardised densities keep the information matrix well conditioned;
  // runs without exposure say nothing.
  RateObservations kept;
  double spread = 0;
  const double center = sum / runs;
  for (std::size_t i = 0; i < data.x.size(); ++i) {
    if (!(data.exposure[i] > 0)) continue;
    kept.x.push_back(data.x[i]);
    kept.exposure.push_back(data.exposure[i]);
    kept.event.push_back(data.event[i]);
    spread += (data.x[i] - center) * (data.x[i] - center);
  }
  const double scale = std::sqrt(spread / runs);
  std::vector<double> z(kept.x.size());
  for (std::size_t i = 0; i < z.size(); ++i) z[i] = (kept.x[i] - center) / scale;
  std::vector<double> beta(static_cast<std::size_t>(terms), 0.0);
  beta[0] = std::log(events / exposure);
  double current = logLikelihood(z, kept, beta);
  const auto n = static_cast<std::size_t>(terms);
  for (int iteration = 0; iteration < 200; ++iteration) {
    std::vector<double> gradient(n, 0.0);
    Matrix information(n * n, 0.0);
    for (std::size_t i = 0; i < z.size(); ++i) {
      const std::vector<double> v = powers(z[i], terms);
      const double mean = kept.exposure[i] * std::exp(dot(beta, v));
      for (std::size_t j = 0; j < n; ++j) {
        gradient[j] += (kept.event[i] - mean) * v[j];
        for (std::size_t k = 0; k < n; ++k) information[j * n + k] += mean * v[j] * v[k];
      }
    }
    const std::optional<Matrix> covariance = inverse(information, terms);
    if (!covariance) return std::nullopt;
    std::vector<double> step(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = 0; k < n; ++k) step[j] += (*covariance)[j * n + k] * gradient[k];
    }
    // The Newton decrement: the likelihood is concave, so once it is below
    // rounding the maximum is reached.
    if (dot(gradient, step) < 1e-12) {
      // The last step is far below the others: quadratic convergence.
      for (std::size_t j = 0; j < n; ++j) beta[j] += step[j];
      for (std::size_t j = 1; j < n; ++j) {
        if (std::fabs(beta[j]) > implausibleCoefficient) return std::nullopt;
      }
      RateFit fit;
      fit.curve = RateCurve(center, scale, beta, *covariance, range);
      fit.logLikelihood = current;
      fit.events = static_cast<std::int64_t>(events);
      fit.exposure = exposure;
      return fit;
    }
    for (int halving = 0; halving < 60; ++halving) {
      std::vector<double> next = beta;
      for (std::size_t j = 0; j < n; ++j) next[j] += step[j];
      const double value = logLikelihood(z, kept, next);
      if (value >= current) {
        current = value;
        beta = next;
        break;
      }
      for (double& s : step) s /= 2;
    }
    for (std::size_t j = 1; j < n; ++j) {
      if (std::fabs(beta[j]) > implausibleCoefficient) return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<RateFit> fitRateCurve(const RateObservations& data) {
  std::optional<RateFit> linear = fitRate(data, 2);
  if (!linear) return std::nullopt;
  std::optional<RateFit> quadratic = fitRate(data, 3);
  constexpr double chiSquare95 = 3.841458820694124;
  if (quadratic && 2 * (quadratic->logLikelihood - linear->logLikelihood) > chiSquare95) {
    return quadratic;
  }
  return linear;
}

std::optional<WeibullFit> fitWeibull(const std::vector<double>& time,
                                     const std::vector<int>& observed, double confidence) {
  double longest = 0;
  std::set<double> eventTimes;
  for (std::size_t i = 0; i < time.size(); ++i) {
    if (!(time[i] > 0)) return std::nullopt;
    longest = std::max(longest, time[i]);
    if (observed[i] != 0) eventTimes.insert(time[i]);
  }
  if (eventTimes.size() < 2) return std::nullopt;
  // k does not depend on the unit of time: in units of the longest, t^k
  // stays within [0, 1] for every k.
  std::vector<double> logTime(time.size());
  double events = 0;
  double logEventTimes = 0;
  for (std::size_t i = 0; i < time.size(); ++i) {
    logTime[i] = std::log(time[i] / longest);
    if (observed[i] != 0) {
      events += 1;
      logEventTimes += logTime[i];
    }
  }
  struct Sums {
    double s0 = 0, s1 = 0, s2 = 0;  // sum t^k, t^k log t, t^k log^2 t
  };
  const auto sums = [&](double k) {
    Sums s;
    for (const double l : logTime) {
      const double power = std::exp(k * l);
      s.s0 += power;
      s.s1 += power * l;
      s.s2 += power * l * l;
    }
    return s;
  };
  // The derivative of the likelihood profiled over the scale, which falls
  // with k: its root is the fit.
  const auto slope = [&](double k) {
    const Sums s = sums(k);
    return events / k + logEventTimes - events * s.s1 / s.s0;
  };
  double low = std::log(1e-3);
  double high = std::log(1e3);
  if (slope(std::exp(low)) < 0 || slope(std::exp(high)) > 0) return std::nullopt;
  for (int i = 0; i < 200; ++i) {
    const double middle = (low + high) / 2;
    (slope(std::exp(middle)) > 0 ? low : high) = middle;
  }
  WeibullFit fit;
  fit.exponent = std::exp((low + high) / 2);
  const double k = fit.exponent;
  const Sums s = sums(k);
  fit.scale = longest * std::pow(s.s0 / events, 1 / k);
  // The profile's curvature is the inverse variance of k.
  const double information =
      events / (k * k) + events * (s.s2 / s.s0 - (s.s1 / s.s0) * (s.s1 / s.s0));
  const double half = normalQuantile(1 - (1 - confidence) / 2) / (k * std::sqrt(information));
  fit.interval = {k * std::exp(-half), k * std::exp(half)};
  return fit;
}

}  // namespace stats
