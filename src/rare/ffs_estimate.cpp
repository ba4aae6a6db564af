#include "rare/ffs_estimate.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "rare/size_index.h"

namespace {

constexpr double z95 = 1.959963984540054;
// -ln 0.05: a Poisson count of 0 puts its mean below this at 95%.
constexpr double poissonZeroBound = 2.995732273553991;

Bounded logInterval(double value, double relativeVariance, double cap = HUGE_VAL) {
  const double spread = std::exp(z95 * std::sqrt(relativeVariance));
  return {value, value / spread, std::min(cap, value * spread)};
}

double stageVariance(const TrialStage& stage) {
  const double p = static_cast<double>(stage.successes) / static_cast<double>(stage.trials);
  return (1 - p) / (p * static_cast<double>(stage.trials));
}

// Where log p_B, going up the interfaces, first reaches log 1/2.
std::optional<double> halfCrossing(const std::vector<std::int64_t>& lambda,
                                   const std::vector<double>& committor) {
  for (std::size_t i = 0; i + 1 < committor.size(); ++i) {
    if (committor[i] >= 0.5) return i == 0 ? std::nullopt : std::optional<double>(lambda[i]);
    if (committor[i + 1] < 0.5) continue;
    // A resample may leave p_B = 0 below: log-linear, the crossing is at the top.
    if (committor[i] <= 0) return static_cast<double>(lambda[i + 1]);
    const double low = std::log(committor[i]);
    const double high = std::log(committor[i + 1]);
    const double share = (std::log(0.5) - low) / (high - low);
    return static_cast<double>(lambda[i]) + share * static_cast<double>(lambda[i + 1] - lambda[i]);
  }
  return std::nullopt;
}

void addCommittors(const FfsMeasured& measured, FfsEstimate& estimate) {
  const std::size_t n = estimate.interfaces.size();
  if (measured.stages.size() + 1 != n) return;
  std::vector<double> value(n, 1), low(n, 1), high(n, 1);
  double product = 1;
  double variance = 0;
  for (std::size_t i = n; i-- > 0;) {
    const Bounded b = logInterval(product, variance, 1);
    estimate.interfaces[i].committor = b;
    value[i] = b.value;
    low[i] = b.low;
    high[i] = b.high;
    if (i == 0) break;
    const Bounded& p = *estimate.interfaces[i].probability;
    product *= p.value;
    variance += stageVariance(measured.stages[i - 1]);
  }
  const std::optional<double> centre = halfCrossing(measured.interfaces, value);
  // The committor's high curve reaches 1/2 first, at the low lambda*.
  const std::optional<double> early = halfCrossing(measured.interfaces, high);
  const std::optional<double> late = halfCrossing(measured.interfaces, low);
  if (centre) {
    estimate.critical =
        Bounded{*centre, early.value_or(static_cast<double>(measured.interfaces[0])),
                late.value_or(*centre)};
  }
}

// SplitMix64: the bootstrap's own stream, fixed so that a table is the
// same every time.
std::uint64_t splitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

constexpr int bootstrapResamples = 1000;

// What each resample of the stage-0 crossings gave: the rate, p_B at every
// interface and lambda* (the first interface when p_B is already past 1/2
// there). Every value sorted, for the percentiles.
struct Resampled {
  std::vector<double> rates;
  std::vector<std::vector<double>> committors;  // by interface
  std::vector<double> criticals;
};

// One resample's P_i: the trials and successes of each stage weighted by
// how often their stage-0 ancestor was drawn.
std::vector<double> resampledProbabilities(const FfsMeasured& m,
                                           const std::vector<std::int64_t>& weight) {
  std::vector<double> p(m.stages.size(), 0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    double trials = 0;
    double successes = 0;
    for (const auto& [ancestor, n] : m.trialsByAncestor[i])
      trials += static_cast<double>(weight[sizeIndex(ancestor)] * n);
    for (const auto& [ancestor, n] : m.successesByAncestor[i])
      successes += static_cast<double>(weight[sizeIndex(ancestor)] * n);
    p[i] = trials > 0 ? successes / trials : 0;
  }
  return p;
}

// The resamples, each drawing as many crossings as stage 0 had, with
// replacement, every one taking its whole tree of trials and successes.
std::optional<Resampled> resampled(const FfsMeasured& m) {
  const std::size_t stages = m.stages.size();
  if (m.trialsByAncestor.size() != stages || m.successesByAncestor.size() != stages ||
      m.free.crossings <= 0)
    return std::nullopt;
  // Stage 0 keeps a state per crossing, and every ancestor is one of them
  // (a stage file is refused otherwise).
  const std::size_t crossings = sizeIndex(static_cast<std::uint64_t>(m.free.crossings));
  const double flux = static_cast<double>(m.free.crossings) / m.free.siteSteps;
  const std::size_t n = m.interfaces.size();
  const bool whole = stages + 1 == n;
  Resampled r;
  r.rates.reserve(bootstrapResamples);
  r.committors.assign(whole ? n : 0, {});
  std::vector<std::int64_t> weight(crossings);
  std::vector<double> committor(n, 1);
  std::uint64_t state = 0x5EEDu;
  for (int b = 0; b < bootstrapResamples; ++b) {
    std::fill(weight.begin(), weight.end(), 0);
    for (std::size_t k = 0; k < crossings; ++k) ++weight[cycleIndex(splitMix(state), crossings)];
    const std::vector<double> p = resampledProbabilities(m, weight);
    double rate = flux;
    for (const double pi : p) rate *= pi;
    r.rates.push_back(rate);
    if (!whole) continue;
    for (std::size_t i = n - 1; i-- > 0;) committor[i] = committor[i + 1] * p[i];
    for (std::size_t i = 0; i < n; ++i) r.committors[i].push_back(committor[i]);
    r.criticals.push_back(
        halfCrossing(m.interfaces, committor).value_or(static_cast<double>(m.interfaces.front())));
  }
  std::sort(r.rates.begin(), r.rates.end());
  for (std::vector<double>& values : r.committors) std::sort(values.begin(), values.end());
  std::sort(r.criticals.begin(), r.criticals.end());
  return r;
}

// `value` with the 2.5% and 97.5% points of its sorted resamples.
Bounded percentiles(double value, const std::vector<double>& sorted) {
  const auto at = [&](double share) {
    return sorted[std::min(sorted.size() - 1,
                           static_cast<std::size_t>(share * static_cast<double>(sorted.size())))];
  };
  return {value, at(0.025), at(0.975)};
}

// The rate's bootstrap interval, and the committor's and lambda*'s in place
// of the standard ones: trials from one ancestor succeed or fail together,
// which the binomial variance cannot see.
void addBootstrap(const FfsMeasured& measured, FfsEstimate& estimate) {
  const std::optional<Resampled> r = resampled(measured);
  if (!r) return;
  estimate.bootstrap = percentiles(estimate.rate->value, r->rates);
  for (std::size_t i = 0; i < r->committors.size(); ++i) {
    std::optional<Bounded>& committor = estimate.interfaces[i].committor;
    if (committor) committor = percentiles(committor->value, r->committors[i]);
  }
  if (estimate.critical && !r->criticals.empty())
    estimate.critical = percentiles(estimate.critical->value, r->criticals);
}

}  // namespace

std::map<std::uint64_t, std::int64_t> trialsByAncestorOf(const std::vector<KeptState>& from,
                                                         std::int64_t trials) {
  std::map<std::uint64_t, std::int64_t> counts;
  if (from.empty()) return counts;
  const auto m = static_cast<std::int64_t>(from.size());
  // Every state takes trials / M trials, the first trials mod M one more.
  for (std::int64_t k = 0; k < m && k < trials; ++k)
    counts[from[static_cast<std::size_t>(k)].ancestor] += trials / m + (k < trials % m ? 1 : 0);
  return counts;
}

std::map<std::uint64_t, std::int64_t> countByAncestor(const std::vector<KeptState>& kept) {
  std::map<std::uint64_t, std::int64_t> counts;
  for (const KeptState& state : kept) ++counts[state.ancestor];
  return counts;
}

std::int64_t ancestorCount(const std::vector<KeptState>& states) {
  std::set<std::uint64_t> distinct;
  for (const KeptState& state : states) distinct.insert(state.ancestor);
  return static_cast<std::int64_t>(distinct.size());
}

FfsEstimate estimateOf(const FfsMeasured& measured) {
  FfsEstimate estimate;
  const FreeStage& free = measured.free;
  InterfaceEstimate first;
  first.lambda = measured.interfaces.front();
  first.trials = free.runs;
  first.successes = free.crossings;
  first.ancestors = measured.ancestors.empty() ? 0 : measured.ancestors.front();
  double variance = 0;
  double bound = 0;
  if (free.crossings > 0) {
    variance = 1 / static_cast<double>(free.crossings);
    first.flux = logInterval(static_cast<double>(free.crossings) / free.siteSteps, variance);
  } else {
    bound = poissonZeroBound / free.siteSteps;
    first.fluxBound = bound;
    estimate.stoppedAt = 0;
  }
  estimate.interfaces.push_back(first);
  for (std::size_t i = 1; i < measured.interfaces.size(); ++i) {
    InterfaceEstimate line;
    line.lambda = measured.interfaces[i];
    line.product = estimate.interfaces.back().product;
    if (i <= measured.stages.size()) {
      const TrialStage& stage = measured.stages[i - 1];
      line.trials = stage.trials;
      line.successes = stage.successes;
      line.unfinished = stage.unfinished;
      line.ancestors = i < measured.ancestors.size() ? measured.ancestors[i] : 0;
      const double n = static_cast<double>(stage.trials);
      const double p = static_cast<double>(stage.successes) / n;
      if (stage.successes > 0) {
        line.probability = logInterval(p, stageVariance(stage), 1);
      } else {
        // The exact one-sided binomial bound for no success in n.
        line.probability = Bounded{0, 0, 1 - std::pow(0.05, 1 / n)};
      }
      line.product *= p;
    }
    const InterfaceEstimate& before = estimate.interfaces.back();
    if (estimate.stoppedAt < 0 && line.probability && line.successes > 0) {
      variance += stageVariance(measured.stages[i - 1]);
      line.flux = logInterval(before.flux->value * line.probability->value, variance);
    } else {
      if (estimate.stoppedAt < 0) {
        estimate.stoppedAt = static_cast<int>(i);
        const double reached = logInterval(before.flux->value, variance).high;
        bound = line.probability ? reached * line.probability->high : reached;
      }
      line.fluxBound = bound;
    }
    estimate.interfaces.push_back(line);
  }
  const InterfaceEstimate& last = estimate.interfaces.back();
  if (estimate.stoppedAt < 0) {
    estimate.rate = last.flux;
    estimate.ancestors = last.ancestors;
    addCommittors(measured, estimate);
    addBootstrap(measured, estimate);
  } else {
    estimate.rateBound = bound;
    const auto reached = static_cast<std::size_t>(std::max(0, estimate.stoppedAt - 1));
    estimate.ancestors = estimate.stoppedAt == 0 ? 0 : estimate.interfaces[reached].ancestors;
  }
  return estimate;
}
