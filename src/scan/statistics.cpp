#include "scan/statistics.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>

namespace stats {
namespace {

// std::lgamma writes the sign of its value to the global signgam, so two
// threads finishing runs at once race on it; the value is all we use.
double logGamma(double x) {
  static std::mutex signWritten;
  const std::lock_guard<std::mutex> hold(signWritten);
  return std::lgamma(x);
}

constexpr double tiny = 1e-300;

// The continued fraction of I_x(a, b), by the modified Lentz method; it
// converges fast for x < (a + 1) / (a + b + 2).
double betaFraction(double a, double b, double x) {
  const auto clamp = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
  double c = 1;
  double d = 1 / clamp(1 - (a + b) * x / (a + 1));
  double h = d;
  for (int m = 1; m <= 10000; ++m) {
    const double m2 = 2.0 * m;
    double term = m * (b - m) * x / ((a - 1 + m2) * (a + m2));
    d = 1 / clamp(1 + term * d);
    c = clamp(1 + term / c);
    h *= d * c;
    term = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2));
    d = 1 / clamp(1 + term * d);
    c = clamp(1 + term / c);
    const double change = d * c;
    h *= change;
    if (std::fabs(change - 1) < 1e-16) break;
  }
  return h;
}

// A 64-bit generator for the bootstrap, small and the same on every platform.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_ = 0;
};

// Outcomes with weights: the runs that share an x and an outcome are one
// entry, so that a fit costs the distinct values, not the runs (a torus of
// N sites has at most N + 1 densities), and a resample is a set of counts.
struct Weighted {
  std::vector<double> x;
  std::vector<int> y;
  std::vector<double> w;
};

// The distinct (x, outcome) of the runs, and each run's entry.
Weighted distinct(const std::vector<double>& x, const std::vector<int>& outcome,
                  std::vector<std::size_t>& entryOfRun) {
  std::vector<std::size_t> order(x.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto key = [&](std::size_t i) { return std::make_pair(x[i], outcome[i] != 0 ? 1 : 0); };
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  Weighted entries;
  entryOfRun.assign(x.size(), 0);
  for (const std::size_t i : order) {
    if (entries.x.empty() || key(i) != std::make_pair(entries.x.back(), entries.y.back())) {
      entries.x.push_back(x[i]);
      entries.y.push_back(key(i).second);
      entries.w.push_back(0);
    }
    entries.w.back() += 1;
    entryOfRun[i] = entries.x.size() - 1;
  }
  return entries;
}

// Whether the outcomes split at one x: every 0 at or below every 1, or the
// other way round. Gives the middle of the gap.
std::optional<double> separatingPoint(const Weighted& data) {
  double highest[2] = {-std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()};
  double lowest[2] = {std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity()};
  for (std::size_t i = 0; i < data.x.size(); ++i) {
    if (data.w[i] == 0) continue;
    const int k = data.y[i];
    highest[k] = std::max(highest[k], data.x[i]);
    lowest[k] = std::min(lowest[k], data.x[i]);
  }
  if (highest[0] <= lowest[1]) return (highest[0] + lowest[1]) / 2;
  if (highest[1] <= lowest[0]) return (highest[1] + lowest[0]) / 2;
  return std::nullopt;
}

// The log-likelihood of logit p = b0 + b1 z.
double logLikelihood(const std::vector<double>& z, const Weighted& data, double b0, double b1) {
  double sum = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    if (data.w[i] == 0) continue;
    const double eta = b0 + b1 * z[i];
    // log p = -log(1 + e^-eta), log(1 - p) = -log(1 + e^eta), without overflow.
    const double softplus = eta > 0 ? eta + std::log1p(std::exp(-eta)) : std::log1p(std::exp(eta));
    sum += data.w[i] * ((data.y[i] != 0 ? eta : 0.0) - softplus);
  }
  return sum;
}

// Newton's method on the standardised x, halving a step that lowers the
// likelihood. Without separation the likelihood is strictly concave, so
// this converges to its one maximum; false when it stopped short of it.
bool newtonFit(const std::vector<double>& z, const Weighted& data, double& b0, double& b1) {
  double current = logLikelihood(z, data, b0, b1);
  for (int iteration = 0; iteration < 200; ++iteration) {
    double g0 = 0, g1 = 0, h00 = 0, h01 = 0, h11 = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
      if (data.w[i] == 0) continue;
      const double p = 1 / (1 + std::exp(-(b0 + b1 * z[i])));
      const double w = data.w[i] * p * (1 - p);
      const double residual = data.w[i] * ((data.y[i] != 0 ? 1.0 : 0.0) - p);
      g0 += residual;
      g1 += residual * z[i];
      h00 += w;
      h01 += w * z[i];
      h11 += w * z[i] * z[i];
    }
    const double determinant = h00 * h11 - h01 * h01;
    if (!(determinant > 0)) return false;
    double step0 = (h11 * g0 - h01 * g1) / determinant;
    double step1 = (h00 * g1 - h01 * g0) / determinant;
    // The Newton decrement: what the step would add to the log-likelihood,
    // twice over. Once it is below rounding, comparing likelihoods would
    // only halve the step on noise.
    if (g0 * step0 + g1 * step1 < 1e-18) {
      b0 += step0;
      b1 += step1;
      return true;
    }
    for (int halving = 0; halving < 60; ++halving) {
      const double next = logLikelihood(z, data, b0 + step0, b1 + step1);
      if (next >= current) {
        current = next;
        break;
      }
      step0 /= 2;
      step1 /= 2;
    }
    b0 += step0;
    b1 += step1;
    if (std::fabs(step0) + std::fabs(step1) < 1e-12) return true;
  }
  return false;
}

// `start`, a fit of similar data, starts Newton's method near the maximum.
std::optional<LogisticFit> fitWeighted(const Weighted& data,
                                       const std::optional<LogisticFit>& start = std::nullopt) {
  double runs = 0, ones = 0, sum = 0;
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (std::size_t i = 0; i < data.x.size(); ++i) {
    if (data.w[i] == 0) continue;
    runs += data.w[i];
    ones += data.y[i] * data.w[i];
    sum += data.w[i] * data.x[i];
    low = std::min(low, data.x[i]);
    high = std::max(high, data.x[i]);
  }
  if (runs == 0 || low == high || ones == 0 || ones == runs) return std::nullopt;
  if (const std::optional<double> gap = separatingPoint(data)) {
    LogisticFit fit;
    fit.center = *gap;
    fit.separated = true;
    return fit;
  }
  const double mean = sum / runs;
  double spread = 0;
  for (std::size_t i = 0; i < data.x.size(); ++i) {
    spread += data.w[i] * (data.x[i] - mean) * (data.x[i] - mean);
  }
  spread = std::sqrt(spread / runs);
  std::vector<double> z(data.x.size());
  for (std::size_t i = 0; i < z.size(); ++i) z[i] = (data.x[i] - mean) / spread;
  double b0 = 0;
  double b1 = 0;
  if (start && !start->separated && start->width > 0) {
    b0 = (mean - start->center) / start->width;
    b1 = spread / start->width;
  }
  const bool converged = newtonFit(z, data, b0, b1);
  if (b1 == 0) return std::nullopt;
  LogisticFit fit;
  fit.center = mean - b0 / b1 * spread;
  fit.width = spread / b1;
  fit.converged = converged;
  return fit;
}

}  // namespace

double normalQuantile(double p) {
  double low = -40;
  double high = 40;
  for (int i = 0; i < 200; ++i) {
    const double middle = (low + high) / 2;
    (0.5 * std::erfc(-middle / std::sqrt(2.0)) < p ? low : high) = middle;
  }
  return (low + high) / 2;
}

double incompleteBeta(double a, double b, double x) {
  assert(a > 0 && b > 0 && x >= 0 && x <= 1);
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  if (x > (a + 1) / (a + b + 2)) return 1 - incompleteBeta(b, a, 1 - x);
  const double logFront =
      logGamma(a + b) - logGamma(a) - logGamma(b) + a * std::log(x) + b * std::log1p(-x);
  return std::exp(logFront) * betaFraction(a, b, x) / a;
}

double inverseIncompleteBeta(double a, double b, double p) {
  double low = 0;
  double high = 1;
  for (int i = 0; i < 200 && high - low > 1e-16; ++i) {
    const double middle = (low + high) / 2;
    (incompleteBeta(a, b, middle) < p ? low : high) = middle;
  }
  return (low + high) / 2;
}

double normalEquivalentOfT(double t, double df) {
  assert(df > 0);
  if (t == 0 || std::isinf(t)) return t;
  // P(|T| >= |t|) = I_x(df / 2, 1 / 2) with x = df / (df + t^2).
  const double tail = incompleteBeta(df / 2, 0.5, df / (df + t * t));
  if (tail <= 0) return std::copysign(std::numeric_limits<double>::infinity(), t);
  // The z with erfc(z / sqrt 2) = tail, by bisection: erfc falls with z.
  double low = 0;
  double high = 40;
  for (int i = 0; i < 200 && high - low > 1e-13; ++i) {
    const double middle = (low + high) / 2;
    (std::erfc(middle / std::sqrt(2.0)) > tail ? low : high) = middle;
  }
  return std::copysign((low + high) / 2, t);
}

Interval clopperPearson(std::int64_t successes, std::int64_t trials, double confidence) {
  assert(trials > 0 && successes >= 0 && successes <= trials);
  const double alpha = 1 - confidence;
  const auto k = static_cast<double>(successes);
  const auto n = static_cast<double>(trials);
  Interval interval{0, 1};
  if (successes > 0) interval.low = inverseIncompleteBeta(k, n - k + 1, alpha / 2);
  if (successes < trials) interval.high = inverseIncompleteBeta(k + 1, n - k, 1 - alpha / 2);
  return interval;
}

double incompleteGamma(double a, double x) {
  assert(a > 0 && x >= 0);
  if (x <= 0) return 0;
  const double logFront = a * std::log(x) - x - logGamma(a);
  if (x < a + 1) {
    // P = x^a e^-x / Gamma(a + 1) * sum x^n / ((a + 1) ... (a + n)).
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n <= 100000 && std::fabs(term) > std::fabs(sum) * 1e-17; ++n) {
      term *= x / (a + n);
      sum += term;
    }
    return std::exp(logFront) * sum;
  }
  // Q = 1 - P by its continued fraction, modified Lentz.
  const auto clamp = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
  double b = x + 1 - a;
  double c = 1 / tiny;
  double d = 1 / clamp(b);
  double h = d;
  for (int n = 1; n <= 100000; ++n) {
    const double an = -n * (n - a);
    b += 2;
    d = 1 / clamp(an * d + b);
    c = clamp(b + an / c);
    const double change = d * c;
    h *= change;
    if (std::fabs(change - 1) < 1e-16) break;
  }
  return 1 - std::exp(logFront) * h;
}

Interval poissonMean(std::int64_t events, double confidence) {
  assert(events >= 0);
  const double alpha = 1 - confidence;
  const auto k = static_cast<double>(events);
  // P(X >= k; mu) = P(k, mu) and P(X <= k; mu) = 1 - P(k + 1, mu), both
  // monotone in mu: bisection between 0 and a mean far above k.
  const auto solve = [](double a, double p) {
    double low = 0;
    double high = 2 * a + 50;
    for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
      const double middle = (low + high) / 2;
      (incompleteGamma(a, middle) < p ? low : high) = middle;
    }
    return (low + high) / 2;
  };
  Interval interval;
  if (events > 0) interval.low = solve(k, alpha / 2);
  interval.high = solve(k + 1, 1 - alpha / 2);
  return interval;
}

MeanAndError meanAndError(const std::vector<double>& values) {
  MeanAndError result;
  if (values.empty()) return result;
  double sum = 0;
  for (const double v : values) sum += v;
  const auto n = static_cast<double>(values.size());
  result.mean = sum / n;
  if (values.size() < 2) return result;
  double squares = 0;
  for (const double v : values) squares += (v - result.mean) * (v - result.mean);
  result.error = std::sqrt(squares / (n - 1) / n);
  return result;
}

double quantile(std::vector<double> values, double q) {
  assert(!values.empty() && q >= 0 && q <= 1);
  std::sort(values.begin(), values.end());
  const double position = q * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(position));
  const std::size_t above = std::min(below + 1, values.size() - 1);
  const double fraction = position - static_cast<double>(below);
  return values[below] + fraction * (values[above] - values[below]);
}

std::optional<LogisticFit> fitLogistic(const std::vector<double>& x,
                                       const std::vector<int>& outcome) {
  assert(x.size() == outcome.size());
  std::vector<std::size_t> entryOfRun;
  return fitWeighted(distinct(x, outcome, entryOfRun));
}

std::optional<Interval> bootstrapCenter(const std::vector<double>& x,
                                        const std::vector<int>& outcome, int resamples,
                                        std::uint64_t seed, double confidence) {
  SplitMix64 generator(seed);
  const std::size_t n = x.size();
  std::vector<std::size_t> entryOfRun;
  Weighted sample = distinct(x, outcome, entryOfRun);
  // Resamples lie near the whole: its fit starts theirs.
  const std::optional<LogisticFit> whole = fitWeighted(sample);
  std::vector<double> centers;
  for (int r = 0; r < resamples && n > 0; ++r) {
    std::fill(sample.w.begin(), sample.w.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      sample.w[entryOfRun[static_cast<std::size_t>(generator.next() % n)]] += 1;
    }
    if (const std::optional<LogisticFit> fit = fitWeighted(sample, whole)) {
      centers.push_back(fit->center);
    }
  }
  if (centers.empty() || 2 * centers.size() < static_cast<std::size_t>(resamples)) {
    return std::nullopt;
  }
  const double alpha = 1 - confidence;
  return Interval{quantile(centers, alpha / 2), quantile(centers, 1 - alpha / 2)};
}

std::vector<SurvivalStep> kaplanMeier(const std::vector<double>& time,
                                      const std::vector<int>& observed, double confidence) {
  assert(time.size() == observed.size());
  std::vector<std::size_t> order(time.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return time[a] < time[b]; });
  const double z = normalQuantile(1 - (1 - confidence) / 2);
  std::vector<SurvivalStep> steps;
  double survival = 1;
  double greenwood = 0;
  auto atRisk = static_cast<std::int64_t>(time.size());
  for (std::size_t first = 0; first < order.size();) {
    // Every run that ends at this time: the censored ones are still at risk at it.
    std::size_t last = first;
    std::int64_t events = 0;
    for (; last < order.size() && time[order[last]] == time[order[first]]; ++last) {
      if (observed[order[last]] != 0) ++events;
    }
    if (events > 0) {
      const auto n = static_cast<double>(atRisk);
      const auto d = static_cast<double>(events);
      survival *= 1 - d / n;
      if (atRisk > events) greenwood += d / (n * (n - d));
      SurvivalStep step;
      step.time = time[order[first]];
      step.survival = survival;
      step.atRisk = atRisk;
      step.events = events;
      if (survival > 0) {
        const double error = std::sqrt(greenwood) / std::fabs(std::log(survival));
        step.interval = {std::pow(survival, std::exp(z * error)),
                         std::pow(survival, std::exp(-z * error))};
      } else {
        // The last run at risk ended: the estimate says nothing new about
        // the upper curve, which keeps its last value.
        step.interval = {0, steps.empty() ? 1.0 : steps.back().interval.high};
      }
      steps.push_back(step);
    }
    atRisk -= static_cast<std::int64_t>(last - first);
    first = last;
  }
  return steps;
}

std::optional<SurvivalMedian> survivalMedian(const std::vector<SurvivalStep>& steps) {
  const auto reaches = [&](auto value) -> std::optional<double> {
    for (const SurvivalStep& step : steps) {
      if (value(step) <= 0.5) return step.time;
    }
    return std::nullopt;
  };
  const std::optional<double> median = reaches([](const SurvivalStep& s) { return s.survival; });
  if (!median) return std::nullopt;
  SurvivalMedian result;
  result.median = *median;
  result.low = *reaches([](const SurvivalStep& s) { return s.interval.low; });
  result.high = reaches([](const SurvivalStep& s) { return s.interval.high; });
  return result;
}

}  // namespace stats
