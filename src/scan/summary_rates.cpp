// The summary's rate fits: the first jams of the random starts against each
// run's real density, per size and pooled over the large sizes, and what
// they predict for the phase table.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "io/value_lists.h"
#include "scan/scan_summary.h"
#include "scan/tables.h"

namespace {

// The points whose runs begin free and count their first jams.
bool rated(const PointKey& key) { return key.start == "random" && key.ramp == "none"; }

// Densities across a fit's curve in the rates table.
constexpr int curveLines = 41;

std::string sizeName(const std::pair<int, int>& size) {
  return std::to_string(size.first) + "x" + std::to_string(size.second);
}

}  // namespace

// A point with no entry in lags_ counts as lag 0, so its times stay measured from the run's start.
// fitRates() asks lags_.count() instead where it gathers lags, so that such a point adds no zero
// to the median.
double ScanSummary::lagOf(const PointKey& key) const {
  const auto lag = lags_.find(key);
  return lag == lags_.end() ? 0.0 : lag->second;
}

// Gives one observation per run: its real density, its exposure in sites times steps, whether it
// jammed, and its point's density. The four vectors grow together, so one index means the same run
// in each.
stats::RateObservations ScanSummary::rateObservations(
    const std::vector<std::size_t>& points) const {
  stats::RateObservations data;
  for (const std::size_t p : points) {
    const PointRuns& runs = runs_[p];
    const double sites = static_cast<double>(runs.key.rows) * runs.key.cols;
    const double lag = lagOf(runs.key);
    for (std::size_t k = 0; k < runs.jammed.size(); ++k) {
      // A negative value leaves the run out of all four vectors, which keeps them equally long.
      if (runs.jammed[k] < 0) continue;
      // A jam flagged within the lag of the start nucleated at once.
      const double atRisk = runs.tau[k] - lag;
      data.x.push_back(runs.densityActual[k]);
      // An event needs some exposure, or its rate would have no bound. On 10 x 10 sites with lag
      // 50, a jam at tau 30 counts 100 x 1, while a run that ended then without a jam counts 0.
      data.exposure.push_back(
          sites * (runs.observed[k] != 0 ? std::max(atRisk, 1.0) : std::max(atRisk, 0.0)));
      data.event.push_back(runs.observed[k]);
      data.nominal.push_back(runs.key.density);
    }
  }
  return data;
}

namespace {

// The fit's curve covers its points' nominal densities too: a canonical
// fill's real density lies a rounding away from the point's.
stats::RateCurve widened(const stats::RateCurve& curve, const std::vector<double>& nominal) {
  // The range only grows. Real densities from 0.301 to 0.349 with points at 0.30 and 0.35 give
  // 0.30 to 0.35, so that covers() in fitRates() accepts the points themselves.
  stats::Interval range = curve.range();
  for (const double d : nominal) range = {std::min(range.low, d), std::max(range.high, d)};
  return curve.withRange(range);
}

// The check for no lags comes first because quantile() needs a non-empty vector. Lags 10, 20, 40
// and 50 give 30, halfway between the middle two.
std::optional<double> medianLag(const std::vector<double>& lags) {
  if (lags.empty()) return std::nullopt;
  return stats::quantile(lags, 0.5);
}

}  // namespace

// Groups the points, fits each curve and then each pool, and stores the results in rateFits_ and
// in the points. pooledFit(), predict(), rateNote() and ratesTable() read what is left here, so
// this has to run before them.
void ScanSummary::fitRates() {
  rateFits_.clear();
  // Per size: the points of each curve, in the order of their first point.
  std::vector<std::vector<std::size_t>> curves;
  // Pools join the large sizes by bias alone, so a point may stand in both a curve and a pool.
  std::vector<std::vector<std::size_t>> pools;
  // Each candidate is compared only with a group's first point, so `same` has to be an equivalence
  // for the grouping to make sense.
  const auto place = [&](std::vector<std::vector<std::size_t>>& groups, std::size_t p, auto same) {
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
      return same(points_[g.front()].key, points_[p].key);
    });
    if (group == groups.end()) {
      groups.push_back({p});
    } else {
      group->push_back(p);
    }
  };
  for (std::size_t p = 0; p < points_.size(); ++p) {
    const PointKey& key = points_[p].key;
    if (!rated(key) || !points_[p].nucleation) continue;
    place(curves, p, [](const PointKey& a, const PointKey& b) { return a.sameCurve(b); });
    if (static_cast<double>(key.rows) * key.cols >= pooledSitesFrom) {
      // The window does not change a rate: the runs are at risk from their start.
      place(pools, p, [](const PointKey& a, const PointKey& b) { return a.bias == b.bias; });
    }
  }
  // The points are taken by value: dropping those in leftOut_ must not shorten the caller's group,
  // whose left-out points still get a fitted rate and a Weibull shape below.
  const auto fitOf = [&](std::vector<std::size_t> points, bool pooled) {
    std::optional<RateCurveFit> result;
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](std::size_t p) { return leftOut_.count(points_[p].key) != 0; }),
                 points.end());
    // This has to precede points.front(), as every point of the group may have been left out.
    if (points.empty()) return result;
    const std::optional<stats::RateFit> fit = stats::fitRateCurve(rateObservations(points));
    if (!fit) return result;
    result.emplace();
    result->key = points_[points.front()].key;
    // The key was copied from the pool's first point, whose size and window do not hold for the
    // others, so they are zeroed.
    if (pooled) result->key.rows = result->key.cols = 0;
    if (pooled) result->key.warmup = result->key.measure = 0;
    std::vector<double> nominal;
    std::vector<double> lags;
    for (const std::size_t p : points) {
      const PointKey& key = points_[p].key;
      nominal.push_back(key.density);
      const std::pair<int, int> size{key.rows, key.cols};
      if (std::find(result->sizes.begin(), result->sizes.end(), size) == result->sizes.end())
        result->sizes.push_back(size);
      result->runs += points_[p].flagged;
      if (lags_.count(key) != 0) lags.push_back(lags_.at(key));
    }
    std::sort(result->sizes.begin(), result->sizes.end());
    result->fit = *fit;
    // Only the fit's range is widened, by the densities of the points that took part; a left-out
    // point may still lie outside it.
    result->fit.curve = widened(fit->curve, nominal);
    result->lag = medianLag(lags);
    return result;
  };
  for (const std::vector<std::size_t>& curve : curves) {
    const std::optional<RateCurveFit> fit = fitOf(curve, false);
    for (const std::size_t p : curve) {
      PointSummary& point = points_[p];
      // A point beyond the fit's range gets no rate, rather than an extrapolated one.
      if (fit && fit->fit.curve.covers(point.key.density)) {
        const stats::RateCurve& c = fit->fit.curve;
        const double d = point.key.density;
        point.fitted = FittedRate{c.rate(d), c.rateInterval(d), c.factor(d), c.factorInterval(d)};
      }
      // The survival's shape from the lag on, where the waiting is a rate's.
      const PointRuns& runs = runs_[p];
      const double lag = lagOf(point.key);
      std::vector<double> time;
      std::vector<int> observed;
      for (std::size_t k = 0; k < runs.jammed.size(); ++k) {
        // Runs that ended within the lag are dropped here, while rateObservations() keeps their
        // jams with one step of exposure. Times passed to the Weibull fit are thus above 0: with
        // lag 50, tau 50 is dropped and tau 51 gives 1.
        if (runs.jammed[k] < 0 || runs.tau[k] <= lag) continue;
        time.push_back(runs.tau[k] - lag);
        observed.push_back(runs.observed[k]);
      }
      point.weibull = stats::fitWeibull(time, observed);
    }
    if (fit) rateFits_.push_back(*fit);
  }
  for (const std::vector<std::size_t>& pool : pools) {
    if (const std::optional<RateCurveFit> fit = fitOf(pool, true)) rateFits_.push_back(*fit);
  }
}

// The pointer leads into rateFits_, so it holds only until fitRates() runs again. Null means that
// no pool of this bias gave a fit.
const RateCurveFit* ScanSummary::pooledFit(const PointKey& key) const {
  for (const RateCurveFit& fit : rateFits_) {
    if (fit.pooled() && fit.key.bias == key.bias) return &fit;
  }
  return nullptr;
}

void ScanSummary::predict(PhaseLine& line) const {
  if (!rated(line.key)) return;
  const RateCurveFit* const fit = pooledFit(line.key);
  if (fit == nullptr) return;
  const double atRisk = static_cast<double>(line.onsetTime) - fit->lag.value_or(0.0);
  // Written as a negation so that a NaN also ends here; an onset time within the lag leaves no
  // time at risk and no prediction.
  if (!(atRisk > 0)) return;
  // Half the runs have jammed when exp(-rate x sites x steps) = 1/2, so the rate sought is ln 2
  // over the exposure. For 100 x 100 sites and 1000 steps at risk that is 0.693 / 10^7, about
  // 6.9e-8.
  const double target =
      std::log(2.0) / (static_cast<double>(line.key.rows) * line.key.cols * atRisk);
  line.predicted = fit->fit.curve.densityOfRate(target);
  if (line.predicted) line.predictedInterval = fit->fit.curve.densityOfRateInterval(target);
}

std::string ScanSummary::rateNote() const {
  for (std::size_t p = 0; p < runs_.size(); ++p) {
    // runs_ and points_ share their index; the size check keeps the lookup in bounds while points_
    // is the shorter. One Bernoulli point with a fitted rate is enough for the note.
    if (runs_[p].bernoulli && points_.size() > p && points_[p].fitted) {
      return "the rates are fitted to each run's real density, which the Bernoulli fill "
             "scatters within a point; --fill canonical removes the scatter";
    }
  }
  return "";
}

namespace {

std::string intervalColumns(double value, const stats::Interval& interval) {
  return measure(value) + ',' + measure(interval.low) + ',' + measure(interval.high);
}

// The chance of a jam by a time, 1 - exp(-r sites (T - lag)), and the
// density where it is one half, from a fit.
struct Predicted {
  double atRisk = 0;  // sites times steps
  std::optional<double> rho50;
  std::optional<stats::Interval> interval;

  // A time before the lag is clamped to exposure 0: the chance of a jam is then 0 and the
  // densities stay absent, which also avoids dividing by 0.
  Predicted(const RateCurveFit& fit, const ScanSummary::Prediction& p)
      : atRisk(static_cast<double>(p.rows) * p.cols *
               std::max(0.0, static_cast<double>(p.time) - fit.lag.value_or(0.0))) {
    if (!(atRisk > 0)) return;
    rho50 = fit.fit.curve.densityOfRate(std::log(2.0) / atRisk);
    if (rho50) interval = fit.fit.curve.densityOfRateInterval(std::log(2.0) / atRisk);
  }
  std::string columns(const stats::RateCurve& curve, double density) const {
    // expm1 keeps tiny chances: for rate x exposure = 1e-18 it gives 1e-18, where 1 - exp would
    // round to 0. The chance grows with the rate, so the rate's low and high bounds stay in order.
    const auto chance = [&](double rate) { return -std::expm1(-rate * atRisk); };
    const stats::Interval rate = curve.rateInterval(density);
    std::string text =
        ',' + intervalColumns(chance(curve.rate(density)), {chance(rate.low), chance(rate.high)});
    // Absent values still write their commas, so a line has six added columns whether or not the
    // density exists.
    text += ',' + (rho50 ? measure(*rho50) : std::string()) + ',' +
            (interval ? measure(interval->low) + ',' + measure(interval->high) : std::string(","));
    return text;
  }
};

}  // namespace

std::string ScanSummary::ratesTable(const std::optional<Prediction>& prediction) const {
  std::string table =
      "bias,rows,cols,warmup,measure,sizes,density,rate,rate_low,rate_high,rate_factor,"
      "rate_factor_low,rate_factor_high,degree,runs,first_jams,lag";
  table += prediction ? ",p_jam,p_jam_low,p_jam_high,rho50_predicted,rho50_predicted_low,"
                        "rho50_predicted_high\n"
                      : "\n";
  for (const RateCurveFit& fit : rateFits_) {
    const PointKey& k = fit.key;
    std::string sizes;
    // Sizes are joined by spaces, as in "64x64 128x128", to stay within one CSV column.
    for (const auto& size : fit.sizes) sizes += (sizes.empty() ? "" : " ") + sizeName(size);
    // A pooled fit's runs may have windows of every length.
    const std::string curve = fit.pooled()
                                  ? std::string(",,,")
                                  : std::to_string(k.rows) + ',' + std::to_string(k.cols) + ',' +
                                        std::to_string(k.warmup) + ',' + std::to_string(k.measure);
    std::string front = shortestDecimal(k.bias) + ',';
    front.append(curve).append(",").append(sizes).append(",");
    const std::string back = ',' + std::to_string(fit.fit.curve.terms() - 1) + ',' +
                             std::to_string(fit.runs) + ',' + std::to_string(fit.fit.events) + ',' +
                             (fit.lag ? measure(*fit.lag) : std::string());
    const stats::RateCurve& c = fit.fit.curve;
    // Built once per fit, since the exposure and the density of one half do not depend on the
    // line's density.
    const std::optional<Predicted> predicted =
        prediction ? std::optional<Predicted>(Predicted(fit, *prediction)) : std::nullopt;
    for (int i = 0; i < curveLines; ++i) {
      // 41 lines make 40 steps, with both ends of the range included: from 0.2 to 0.6 they lie
      // 0.01 apart.
      const double d = c.range().low + (c.range().high - c.range().low) * i / (curveLines - 1);
      table += front;
      table += measure(d) + ',' + intervalColumns(c.rate(d), c.rateInterval(d)) + ',';
      table += intervalColumns(c.factor(d), c.factorInterval(d)) + back;
      if (predicted) table += predicted->columns(c, d);
      table += '\n';
    }
  }
  return table;
}
