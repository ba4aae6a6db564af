/*
 * Turns the rows of a runs table into statistics per point and per curve, and writes these as CSV
 * text. Rows pass through add, which files each run under its point and keeps raw per-run values,
 * since medians, survival curves and bootstraps need more than running sums. finish then builds
 * the point summaries, fits the rates and, on request, fits jammed share against density for each
 * curve, sharing that work among threads. The table writers only format what finish left in the
 * members, so they come after it. summaryOfRunsTable runs the path from text to finished summary.
 */
#include "scan/scan_summary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "io/value_lists.h"
#include "model/worker_threads.h"
#include "scan/tables.h"

PointKey PointKey::of(const RunRecord& run) {
  return {run.density, run.bias, run.rows, run.cols, run.warmup, run.measure, run.start, run.ramp};
}

// Compares all key fields but the density, so points that differ only in density form one curve.
bool PointKey::sameCurve(const PointKey& other) const {
  return std::tie(bias, rows, cols, warmup, measure, start, ramp) ==
         std::tie(other.bias, other.rows, other.cols, other.warmup, other.measure, other.start,
                  other.ramp);
}

// Names only what departs from a random start without ramp: start "jam" with ramp "none" gives
// "start jam", and the plain case gives an empty string, which curveName leaves out.
std::string PointKey::branch() const {
  std::string name = start == "random" ? "" : "start " + start;
  if (ramp != "none") name += (name.empty() ? "" : ", ") + std::string("ramp ") + ramp;
  return name;
}

void ScanSummary::add(const RunRecord& run) {
  const PointKey key = PointKey::of(run);
  // A table holds each point's runs together: look up only a new point.
  if (runs_.empty() || !(runs_[current_].key == key)) {
    // The next free index is offered with the key. If the key is already known, emplace changes
    // nothing and returns the old entry, so a point whose runs are split across the table still
    // gathers in one place.
    const auto [place, added] = pointIndex_.emplace(key, runs_.size());
    if (added) {
      runs_.emplace_back();
      runs_.back().key = key;
    }
    current_ = place->second;
  }
  PointRuns& point = runs_[current_];
  // The first run sets the value outright, so the member's initial value never takes part in the
  // minimum. The earliest second does not depend on row order, and finish derives its bootstrap
  // seeds from it.
  firstSecond_ = runCount_ == 0 ? run.second : std::min(firstSecond_, run.second);
  ++runCount_;
  // The vectors of a point are parallel: index k is the same run in each of them. Every run must
  // push to all of them, also when it has no value of its own, or later loops would pair values of
  // different runs.
  point.velocity.push_back(run.velocity);
  point.currentPerLength.push_back(run.currentLate / std::sqrt(run.sites()));
  point.blocked.push_back(run.blocked);
  point.densityActual.push_back(run.densityActual);
  // 1 is jammed, 0 is free and -1 is a run without a flag, which the jam statistics skip.
  point.jammed.push_back(run.jammed ? (*run.jammed ? 1 : 0) : -1);
  // A run that never jammed stores its length as tau and 0 as observed. The survival estimate then
  // counts it as watched to that step without an event.
  point.tau.push_back(run.tauJam.value_or(static_cast<double>(run.steps)));
  point.observed.push_back(run.tauJam ? 1 : 0);
  // A jam start whose jam was never seen lost it before the first sample.
  const double end = static_cast<double>(run.steps);
  // Three cases: a recorded tauFree is the release time; a jam seen but never released is held to
  // the run's end with released 0; with neither, the release is at step 0 with released 1.
  point.release.push_back(run.tauFree ? *run.tauFree : run.tauJam ? end : 0.0);
  point.released.push_back(run.tauFree || !run.tauJam ? 1 : 0);
  // The three values are optional, and a run counts here only if it has them all, so that one
  // count, phiRuns, divides each of the sums.
  if (run.phiMax && run.phi2 && run.phi4) {
    ++point.phiRuns;
    point.phi += *run.phiMax;
    point.phi2 += *run.phi2;
    point.phi4 += *run.phi4;
    point.particles += static_cast<double>(run.particles());
  }
  if (run.stationary && !*run.stationary) ++point.nonStationary;
  if (run.fill == "bernoulli") point.bernoulli = true;
}

namespace {

// The runs of `values` whose flag is `flag`.
std::vector<double> ofBranch(const std::vector<double>& values, const std::vector<int>& flags,
                             int flag) {
  // Relies on both vectors having the same length and run order.
  std::vector<double> kept;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (flags[k] == flag) kept.push_back(values[k]);
  }
  return kept;
}

// Filters the three quantities by the same flag, so their means cover the same runs. Runs flagged
// -1 fall in neither the free nor the jammed branch.
BranchSummary branchOf(const std::vector<double>& velocity,
                       const std::vector<double>& currentPerLength,
                       const std::vector<double>& blocked, const std::vector<int>& flags,
                       int flag) {
  BranchSummary branch;
  branch.runs = std::count(flags.begin(), flags.end(), flag);
  branch.velocity = stats::meanAndError(ofBranch(velocity, flags, flag));
  branch.currentPerLength = stats::meanAndError(ofBranch(currentPerLength, flags, flag));
  branch.blocked = stats::meanAndError(ofBranch(blocked, flags, flag));
  return branch;
}

// Scrambles 64 bits by xor-shifts and multiplications with odd constants. Each step can be
// inverted, so different inputs give different outputs and neighbouring seeds end up far apart.
// Unsigned overflow wraps, as the method needs.
std::uint64_t mixed(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

}  // namespace

// Divides the number of first jams by the site-steps watched before them. On a 10x10 torus, one
// run jamming at step 200 and one still free at step 1000 give 100 * 1200 = 120000 site-steps and
// a rate of 1/120000.
NucleationRate ScanSummary::nucleationOf(const PointRuns& runs, const PointKey& key) {
  NucleationRate n;
  // The cast comes before the product, so large tori multiply as doubles and not as integers.
  const double sites = static_cast<double>(key.rows) * key.cols;
  for (std::size_t k = 0; k < runs.jammed.size(); ++k) {
    if (runs.jammed[k] < 0) continue;
    n.firstJams += runs.observed[k];
    n.siteSteps += sites * runs.tau[k];
  }
  if (n.siteSteps > 0) {
    // The count is the only random quantity here: its Poisson interval is scaled by the same
    // site-steps as the rate. Without any site-steps, rate and interval keep their defaults.
    const stats::Interval mean = stats::poissonMean(n.firstJams);
    n.rate = static_cast<double>(n.firstJams) / n.siteSteps;
    n.interval = {mean.low / n.siteSteps, mean.high / n.siteSteps};
  }
  return n;
}

PointSummary ScanSummary::summarise(const PointRuns& runs) const {
  PointSummary s;
  s.key = runs.key;
  s.runs = static_cast<std::int64_t>(runs.velocity.size());
  s.jammedRuns = std::count(runs.jammed.begin(), runs.jammed.end(), 1);
  s.flagged = s.jammedRuns + std::count(runs.jammed.begin(), runs.jammed.end(), 0);
  // Only flagged runs are trials. With none of them the interval stays empty, and summaryRow takes
  // that as the sign to leave the p_jam cells blank.
  if (s.flagged > 0) s.pJamInterval = stats::clopperPearson(s.jammedRuns, s.flagged);
  s.free = branchOf(runs.velocity, runs.currentPerLength, runs.blocked, runs.jammed, 0);
  s.jammed = branchOf(runs.velocity, runs.currentPerLength, runs.blocked, runs.jammed, 1);
  // All flags are replaced by 0 and 0 is asked for, so this branch takes in every run, also those
  // without a jammed flag.
  s.all = branchOf(runs.velocity, runs.currentPerLength, runs.blocked,
                   std::vector<int>(runs.jammed.size(), 0), 0);
  // Sorts a copy, because the order of runs.velocity ties it to the other per-run vectors.
  std::vector<double> sorted = runs.velocity;
  std::sort(sorted.begin(), sorted.end());
  s.velocityMedian = stats::quantile(sorted, 0.5);
  s.velocityLowQuartile = stats::quantile(sorted, 0.25);
  s.velocityHighQuartile = stats::quantile(sorted, 0.75);
  s.phiRuns = runs.phiRuns;
  if (runs.phiRuns > 0) {
    const auto n = static_cast<double>(runs.phiRuns);
    s.phiMean = runs.phi / n;
    const double phi2 = runs.phi2 / n;
    // Mean particle number times the variance of phi over the runs: with 100 particles, a mean of
    // 0.5 and a mean phi2 of 0.3 this is 100 * (0.3 - 0.25) = 5.
    s.chi = runs.particles / n * (phi2 - s.phiMean * s.phiMean);
    // Zero phi2 would divide by zero, so binderU then stays empty and its cell blank.
    if (phi2 > 0) s.binderU = 2 - runs.phi4 / n / (phi2 * phi2);
  }
  // The jam and the ring begin jammed; a nucleus, like the fill, begins free.
  s.survivesJammed = s.key.start == "jam" || s.key.start == "ring";
  if (s.flagged > 0) {
    // Copies only the flagged runs, keeping times and event marks in step with each other.
    std::vector<double> time, release;
    std::vector<int> observed, released;
    for (std::size_t k = 0; k < runs.jammed.size(); ++k) {
      if (runs.jammed[k] < 0) continue;
      time.push_back(runs.tau[k]);
      observed.push_back(runs.observed[k]);
      release.push_back(runs.release[k]);
      released.push_back(runs.released[k]);
    }
    s.survival = stats::kaplanMeier(time, observed);
    // tau_jam's median is the free state's, for every start.
    s.tauMedian = stats::survivalMedian(s.survival);
    // Must follow the median above: it overwrites the time-to-jam curve with the time-to-release
    // curve, which is what survivalTable prints for these starts.
    if (s.survivesJammed) s.survival = stats::kaplanMeier(release, released);
  }
  s.densityActual = stats::meanAndError(runs.densityActual).mean;
  s.nonStationary = runs.nonStationary;
  if (s.flagged > 0 && s.key.start == "random" && s.key.ramp == "none") {
    s.nucleation = nucleationOf(runs, s.key);
  }
  return s;
}

namespace {

std::string curveName(const PointKey& key) {
  std::string name = "bias " + shortestDecimal(key.bias) + " on " + std::to_string(key.rows) + "x" +
                     std::to_string(key.cols) + ", warm-up " + std::to_string(key.warmup) +
                     " and measure " + std::to_string(key.measure);
  return key.branch().empty() ? name : name + ", " + key.branch();
}

}  // namespace

namespace {

// The densities of a curve's points next to `x`: the highest at or below it
// and the lowest at or above it, or the nearest one where `x` lies outside.
std::string densitiesAround(const std::vector<double>& densities, double x) {
  // Expects at least one density, in ascending order: the forward loop keeps the last match and
  // the backward loop likewise. For 0.3, 0.35, 0.4 and x = 0.33 the result is 0.3 and 0.35; for x
  // = 0.5 both are 0.4.
  double below = densities.front();
  double above = densities.back();
  for (const double d : densities) {
    if (d <= x) below = d;
  }
  for (auto d = densities.rbegin(); d != densities.rend(); ++d) {
    if (*d >= x) above = *d;
  }
  return shortestDecimal(std::min(below, above)) + " and " +
         shortestDecimal(std::max(below, above));
}

// A density for the user to type: 3 significant digits.
std::string rounded(double density) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", density);
  return text;
}

// Why a curve's fit is no answer, and which densities to add; empty when it
// is one: converged, with a positive width, rho50 and its whole interval
// within the scanned densities.
std::string refusalOf(const stats::LogisticFit& fit, const std::optional<stats::Interval>& interval,
                      const std::vector<double>& densities) {
  // The checks below run in a fixed order, and the first that fails gives the answer. A separated
  // curve must leave first, since it has neither a width nor an interval for the later checks to
  // judge.
  const double lowest = densities.front();
  const double highest = densities.back();
  if (fit.separated) {
    return "every run is free below " + rounded(fit.center) + " and jammed above it, so the fit " +
           "has no width; add densities or runs between " + densitiesAround(densities, fit.center);
  }
  if (!fit.converged) {
    return "the logistic fit did not converge; add runs at densities between " +
           densitiesAround(densities, fit.center);
  }
  // Written as a negation so that a width that is not a number is refused too.
  if (!(fit.width > 0)) {
    return "the fitted jammed share falls as the density rises (width " + measure(fit.width) +
           "), which is no onset; add runs at densities from " + shortestDecimal(lowest) + " to " +
           shortestDecimal(highest);
  }
  if (fit.center < lowest || fit.center > highest) {
    const bool low = fit.center < lowest;
    return "rho50 " + rounded(fit.center) + " lies " + (low ? "below" : "above") +
           " the scanned densities, " + shortestDecimal(lowest) + " to " +
           shortestDecimal(highest) + "; add densities " + (low ? "below " : "above ") +
           shortestDecimal(low ? lowest : highest);
  }
  if (!interval) {
    return "more than half of the bootstrap resamples have no fit; add runs at densities "
           "between " +
           densitiesAround(densities, fit.center);
  }
  if (interval->low < lowest || interval->high > highest) {
    // If the interval overshoots on both sides, the low side is the one reported.
    const bool low = interval->low < lowest;
    const std::string range = rounded(interval->low) + " to " + rounded(interval->high);
    // The suggested density is held within 0 to 1, the range a density can have, even where the
    // interval runs beyond it.
    return "rho50's interval, " + range + ", reaches " + (low ? "below " : "above ") +
           shortestDecimal(low ? lowest : highest) + "; add densities " +
           (low ? "down to " + rounded(std::max(0.0, interval->low))
                : "up to " + rounded(std::min(1.0, interval->high)));
  }
  return "";
}

}  // namespace

// Makes one x, y pair per flagged run for the logistic fit, and sorts the points by how their runs
// split. Without a time the table's own jammed flag decides; with one, the state at that step is
// worked out from tau or release.
ScanSummary::CurveFlags ScanSummary::flagsOf(const std::vector<std::size_t>& points,
                                             std::optional<std::int64_t> time) const {
  CurveFlags flags;
  for (const std::size_t p : points) {
    const PointRuns& runs = runs_[p];
    std::int64_t flagged = 0;
    std::int64_t jammed = 0;
    for (std::size_t k = 0; k < runs.jammed.size(); ++k) {
      if (runs.jammed[k] < 0) continue;
      // A free start counts the runs jammed by then; one that begins
      // jammed, those whose jam survives to then.
      const auto t = static_cast<double>(time.value_or(0));
      // The event marks matter as much as the times. A free run watched to step 1000 has tau 1000,
      // so at t = 1000 the time alone would call it jammed; observed 0 prevents that. In the same
      // way a jam that held to the end counts as surviving.
      const bool by = !time                     ? runs.jammed[k] != 0
                      : runs.key.beginsJammed() ? !(runs.released[k] != 0 && runs.release[k] <= t)
                                                : runs.observed[k] != 0 && runs.tau[k] <= t;
      // The fit uses each run's real density, while the lists below hold the point's nominal one,
      // which is what the advice names.
      flags.x.push_back(runs.densityActual[k]);
      flags.y.push_back(by ? 1 : 0);
      ++flagged;
      jammed += by ? 1 : 0;
    }
    if (flagged == 0) continue;
    flags.densities.push_back(runs.key.density);
    if (jammed > 0 && jammed < flagged) flags.mixed.push_back(runs.key.density);
    // Doubling keeps the test against one half in integers. 3 of 5 gives 6 > 5 and is above; 2 of
    // 4 is neither above nor below.
    if (2 * jammed > flagged) flags.mostlyJammed.push_back(runs.key.density);
    flags.below = flags.below || 2 * jammed < flagged;
    flags.above = flags.above || 2 * jammed > flagged;
  }
  // Points arrive in table order, but the advice reads the first, last and neighbouring densities.
  // mostlyJammed stays unsorted, as its reader searches for the minimum.
  std::sort(flags.densities.begin(), flags.densities.end());
  std::sort(flags.mixed.begin(), flags.mixed.end());
  return flags;
}

namespace {

// Why a curve with every density on one side of 1/2 has no onset (or, for a
// branch, no end), and where to look for it.
std::string oneSided(const std::vector<double>& densities, bool above, bool below, bool branch) {
  const std::string jam = branch ? " keep their jam" : " jam";
  const std::string lowest = shortestDecimal(densities.front());
  const std::string highest = shortestDecimal(densities.back());
  const std::string from = lowest + " to " + highest;
  // Neither side was seen, so every point sits at exactly one half and the direction to search is
  // open.
  if (!above && !below) {
    return "exactly half of the runs" + jam + " at every density from " + from +
           "; add densities below and above";
  }
  return above ? "more than half of the runs" + jam + " at every density from " + from +
                     "; add densities below " + lowest
               : "fewer than half of the runs" + jam + " at every density from " + from +
                     "; add densities above " + highest;
}

// Why a curve whose flags split at fewer than two points has no width the
// scan resolves: the fit would only sort one point's runs by their real
// densities. Which densities to add around the split.
std::string unresolved(const std::vector<double>& densities, const std::vector<double>& mixed,
                       const std::vector<double>& mostlyJammed) {
  const std::string why = ", which does not resolve the width; add densities between ";
  if (mixed.size() == 1) {
    // An exact search is enough, since both lists copy the same key densities. With 0.3, 0.35, 0.4
    // and a split at 0.35, the advice names 0.3 and 0.4; at an end of the list the density itself
    // stands in for the missing neighbour.
    const auto at = std::find(densities.begin(), densities.end(), mixed.front());
    const double below = at == densities.begin() ? *at : *(at - 1);
    const double above = at + 1 == densities.end() ? *at : *(at + 1);
    return "only the runs at " + shortestDecimal(mixed.front()) + " are both jammed and free" +
           why + shortestDecimal(below) + " and " + shortestDecimal(above);
  }
  // Every point is all free or all jammed: the gap is below the lowest jammed one.
  const double jammed = *std::min_element(mostlyJammed.begin(), mostlyJammed.end());
  // The lowest jammed density exists, because phaseOf gets here only after some point was more
  // than half jammed.
  const auto at = std::find(densities.begin(), densities.end(), jammed);
  const double below = at == densities.begin() ? jammed : *(at - 1);
  return "no density has both jammed and free runs" + why + shortestDecimal(below) + " and " +
         shortestDecimal(jammed);
}

}  // namespace

// Passes the curve through a series of checks, from missing data to a poor fit. The first that
// fails leaves its reason in advice and returns with bracketed unset; only a curve that passes
// them all is bracketed. It reads points_ and runs_ without changing them, so several threads may
// call it at once.
PhaseLine ScanSummary::phaseOf(const std::vector<std::size_t>& points,
                               std::optional<std::int64_t> time, std::uint64_t seed) const {
  PhaseLine line;
  line.key = points_[points.front()].key;
  line.atEnd = !time;
  line.branchEnd = line.key.beginsJammed();
  const std::int64_t end = line.key.warmup + line.key.measure;
  line.onsetTime = time.value_or(end);
  const std::string name = "--phase: " + curveName(line.key) +
                           (time ? ", jammed by step " + std::to_string(*time) : "") + ": ";
  // Runs that end before the asked step cannot tell who had jammed by then.
  if (line.onsetTime > end) {
    line.advice = name + "the runs end at step " + std::to_string(end) + ", before it";
    return line;
  }
  const CurveFlags flags = flagsOf(points, time);
  line.runs = static_cast<std::int64_t>(flags.x.size());
  if (flags.x.empty()) {
    line.advice = name + "the runs table has no jammed flags";
    return line;
  }
  if (!flags.below || !flags.above) {
    line.advice =
        name + oneSided(flags.densities, flags.above, flags.below, line.key.beginsJammed());
    return line;
  }
  // A split at one point alone leaves the width to that point's scatter
  // of real densities.
  if (flags.mixed.size() == 1) {
    line.advice = name + unresolved(flags.densities, flags.mixed, flags.mostlyJammed);
    return line;
  }
  line.fit = stats::fitLogistic(flags.x, flags.y);
  if (!line.fit) {
    line.advice = name + "no logistic curve fits the jammed flags";
    return line;
  }
  // With no mixed point, the real densities of runs from different points can still overlap, and a
  // fit would take its width from that overlap alone.
  if (flags.mixed.empty() && !line.fit->separated) {
    line.advice = name + unresolved(flags.densities, flags.mixed, flags.mostlyJammed);
    return line;
  }
  // A separated curve has no interval to draw from: its resamples would
  // only repeat the gap.
  if (!line.fit->separated) {
    line.interval = stats::bootstrapCenter(flags.x, flags.y, bootstrapResamples, seed);
  }
  const std::string refusal = refusalOf(*line.fit, line.interval, flags.densities);
  line.bracketed = refusal.empty();
  if (!line.bracketed) line.advice = name + refusal;
  return line;
}

// Starts from empty results, so it can be called again after more runs were added. The points must
// be complete before any curve is fitted, because phaseOf takes its key from them.
void ScanSummary::finish(const SummaryRequest& request) {
  points_.clear();
  phases_.clear();
  onsets_.clear();
  points_.reserve(runs_.size());
  for (const PointRuns& runs : runs_) points_.push_back(summarise(runs));
  fitRates();
  if (!request.phases) return;
  // The curves in the order of their first point.
  std::vector<std::vector<std::size_t>> curves;
  for (std::size_t p = 0; p < points_.size(); ++p) {
    // All points of a curve share these fields, so comparing with its first point is enough.
    auto same = [&](const std::vector<std::size_t>& c) {
      return points_[c.front()].key.sameCurve(points_[p].key);
    };
    const auto curve = std::find_if(curves.begin(), curves.end(), same);
    if (curve == curves.end()) {
      curves.push_back({p});
    } else {
      curve->push_back(p);
    }
  }
  // Each line's resamples from its own stream, all of them fixed by the
  // scan's first second: a curve's at its end as ever, each onset time's
  // from that and the time.
  const std::uint64_t base = mixed(static_cast<std::uint64_t>(firstSecond_));
  const std::vector<std::int64_t>& times = request.onsetTimes;
  // Both vectors get their full size before a thread starts. Each line is then written to its own
  // element, with no lock and no reallocation under another thread.
  phases_.resize(curves.size());
  onsets_.resize(curves.size() * times.size());
  const std::size_t lines = phases_.size() + onsets_.size();
  // The bootstraps are most of the work: one line per thread at a time.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The atomic increment gives each line number to exactly one thread. Curves at their end come
    // first, then the onset times of each curve in turn.
    for (std::size_t l = next++; l < lines; l = next++) {
      if (l < curves.size()) {
        // The seed depends on the line's number and not on the thread, so the results are the same
        // for any thread count.
        phases_[l] = phaseOf(curves[l], std::nullopt, mixed(base + l));
        continue;
      }
      const std::size_t c = (l - curves.size()) / times.size();
      const std::int64_t time = times[(l - curves.size()) % times.size()];
      onsets_[l - curves.size()] =
          phaseOf(curves[c], time, mixed(mixed(base + c) + static_cast<std::uint64_t>(time)));
    }
  };
  // This thread works too; others start only where a line waits for them.
  const std::size_t threads =
      std::min(lines, static_cast<std::size_t>(std::max(1, request.threads)));
  // With no curves the thread count is 0; raising it to 1 before the subtraction keeps the
  // unsigned value from wrapping round.
  std::vector<std::thread> workers = startThreads(std::max<std::size_t>(threads, 1) - 1, work);
  work();
  // All lines must be done before predict goes over them on this thread alone.
  for (std::thread& worker : workers) worker.join();
  for (PhaseLine& line : phases_) predict(line);
  for (PhaseLine& line : onsets_) predict(line);
}

namespace {

// Times are whole steps.
std::string time(double steps) { return std::to_string(static_cast<std::int64_t>(steps)); }

// The order must match pointHeader. The ramp is not among these columns: each table that uses them
// adds it further along the row.
std::string pointColumns(const PointKey& key) {
  return shortestDecimal(key.density) + ',' + shortestDecimal(key.bias) + ',' +
         std::to_string(key.rows) + ',' + std::to_string(key.cols) + ',' +
         std::to_string(key.warmup) + ',' + std::to_string(key.measure) + ',' + key.start;
}

const char* const pointHeader = "density,bias,rows,cols,warmup,measure,start";

// A mean and its error; the error empty with fewer than two runs, both
// empty with none.
std::string meanColumns(const stats::MeanAndError& value, std::int64_t runs) {
  // Each case writes exactly one comma, so the cells behind it keep their columns.
  if (runs == 0) return ",";
  return measure(value.mean) + ',' + (runs > 1 ? measure(value.error) : std::string());
}

std::string branchColumns(const BranchSummary& branch) {
  return std::to_string(branch.runs) + ',' + meanColumns(branch.velocity, branch.runs) + ',' +
         meanColumns(branch.currentPerLength, branch.runs) + ',' +
         meanColumns(branch.blocked, branch.runs);
}

// Missing values leave empty cells, never fewer cells, as the row must match the header in
// summaryTable column by column. A change to one needs the same change to the other.
std::string summaryRow(const PointSummary& s) {
  std::string row = pointColumns(s.key) + ',' + std::to_string(s.runs) + ',';
  row += s.pJamInterval ? measure(s.pJam()) + ',' + measure(s.pJamInterval->low) + ',' +
                              measure(s.pJamInterval->high)
                        : std::string(",,");
  row += ',' + branchColumns(s.free) + ',' + branchColumns(s.jammed) + ',';
  row += measure(s.velocityMedian) + ',' + measure(s.velocityLowQuartile) + ',' +
         measure(s.velocityHighQuartile) + ',';
  row += s.phiRuns > 0 ? measure(s.phiMean) + ',' + measure(s.chi) + ',' +
                             (s.binderU ? measure(*s.binderU) : std::string())
                       : std::string(",,");
  row += ',';
  if (s.tauMedian) {
    // The upper bound can be missing even when the median is known, and only its own cell is then
    // blank.
    row += time(s.tauMedian->median) + ',' + time(s.tauMedian->low) + ',' +
           (s.tauMedian->high ? time(*s.tauMedian->high) : std::string());
  } else {
    row += ",,";
  }
  row += ',' + measure(s.densityActual) + ',' + std::to_string(s.nonStationary) + ',' + s.key.ramp;
  if (s.nucleation && s.nucleation->siteSteps > 0) {
    const NucleationRate& n = *s.nucleation;
    row += ',' + measure(n.rate) + ',' + measure(n.interval.low) + ',' + measure(n.interval.high);
  } else {
    // From here on each group brings its own leading comma, so three blank cells take three
    // commas, where the earlier groups take two.
    row += ",,,";
  }
  const auto three = [](double value, const stats::Interval& interval) {
    return ',' + measure(value) + ',' + measure(interval.low) + ',' + measure(interval.high);
  };
  if (s.fitted) {
    row += three(s.fitted->rate, s.fitted->interval) +
           three(s.fitted->factor, s.fitted->factorInterval);
  } else {
    row += ",,,,,,";
  }
  row += s.weibull ? three(s.weibull->exponent, s.weibull->interval) : std::string(",,,");
  return row + '\n';
}

}  // namespace

std::string ScanSummary::summaryTable() const {
  std::string table = std::string(pointHeader) +
                      ",runs,p_jam,p_jam_low,p_jam_high,"
                      "runs_free,velocity_free,velocity_free_error,current_per_length_free,"
                      "current_per_length_free_error,blocked_free,blocked_free_error,"
                      "runs_jammed,velocity_jammed,velocity_jammed_error,"
                      "current_per_length_jammed,current_per_length_jammed_error,"
                      "blocked_jammed,blocked_jammed_error,"
                      "velocity_median,velocity_q1,velocity_q3,phi_mean,phi_chi,phi_u,"
                      "tau_jam_median,tau_jam_low,tau_jam_high,density_actual,nonstationary,ramp,"
                      "nucleation_rate,nucleation_rate_low,nucleation_rate_high,"
                      "rate_fit,rate_fit_low,rate_fit_high,rate_factor,rate_factor_low,"
                      "rate_factor_high,weibull_k,weibull_k_low,weibull_k_high\n";
  // Goes in before the closing line break, so the extra names join the header line; the rows below
  // do the same with their cells.
  if (!extraHeader_.empty()) table.insert(table.size() - 1, ',' + extraHeader_);
  for (const PointSummary& s : points_) {
    std::string row = summaryRow(s);
    if (!extraHeader_.empty()) row.insert(row.size() - 1, ',' + extraCellsOf(s.key));
    table += row;
  }
  return table;
}

// One header serves all added cells and each call replaces it, so calls must agree on the header,
// and cells must hold as many commas as it does.
void ScanSummary::addPointColumns(const std::string& header, const PointKey& key,
                                  const std::string& cells) {
  extraHeader_ = header;
  extraCells_.emplace_back(key, cells);
}

namespace {

// The same point but for its start and ramp, its density and bias read
// back from the runs table's text, to the digits it writes them with.
bool samePoint(const PointKey& a, const PointKey& b) {
  // The tolerance is relative to y, so a value of 0 matches only 0.
  const auto near = [](double x, double y) { return std::abs(x - y) <= 1e-9 * std::abs(y); };
  return near(a.density, b.density) && near(a.bias, b.bias) && a.rows == b.rows &&
         a.cols == b.cols && a.warmup == b.warmup && a.measure == b.measure;
}

}  // namespace

// The pointer leads into ffs_ and holds only while that list is unchanged; null means no estimate
// for the point.
const FfsEstimate* ScanSummary::ffsOf(const PointKey& key) const {
  for (const FfsPoint& point : ffs_) {
    if (samePoint(key, point.key)) return &point.estimate;
  }
  return nullptr;
}

std::string ScanSummary::extraCellsOf(const PointKey& key) const {
  for (const auto& [other, cells] : extraCells_) {
    if (samePoint(key, other)) return cells;
  }
  const auto columns =
      static_cast<std::size_t>(std::count(extraHeader_.begin(), extraHeader_.end(), ','));
  // A header of three names has two commas, and two commas are three empty cells. The caller adds
  // the comma in front.
  return std::string(columns, ',');
}

std::string ScanSummary::phaseTable() const {
  std::string table =
      "bias,rows,cols,warmup,measure,rho50,rho50_low,rho50_high,width,runs,bracketed,start,ramp,"
      "onset_time,estimate,rho50_predicted,rho50_predicted_low,rho50_predicted_high\n";
  for (const PhaseLine& line : onsets()) {
    const PointKey& k = line.key;
    table += shortestDecimal(k.bias) + ',' + std::to_string(k.rows) + ',' + std::to_string(k.cols) +
             ',' + std::to_string(k.warmup) + ',' + std::to_string(k.measure) + ',';
    // The fitted numbers appear only for a bracketed curve; otherwise four blank cells stand for
    // rho50, its interval and the width.
    if (line.bracketed) {
      table += measure(line.fit->center) + ',' +
               (line.interval ? measure(line.interval->low) + ',' + measure(line.interval->high)
                              : std::string(",")) +
               ',' + measure(line.fit->width) + ',';
    } else {
      table += ",,,,";
    }
    table += std::to_string(line.runs) + ',' + (line.bracketed ? "1" : "0") + ',' + k.start + ',' +
             k.ramp + ',' + std::to_string(line.onsetTime) + ',' +
             (line.branchEnd ? "branch_end" : "onset") + ',';
    table += line.predicted
                 ? measure(*line.predicted) + ',' +
                       (line.predictedInterval ? measure(line.predictedInterval->low) + ',' +
                                                     measure(line.predictedInterval->high)
                                               : std::string(","))
                 : std::string(",,");
    table += '\n';
  }
  return table;
}

std::string ScanSummary::survivalTable() const {
  std::string table =
      std::string(pointHeader) + ",time,at_risk,events,survival,survival_low,survival_high,ramp\n";
  for (const PointSummary& s : points_) {
    const std::string prefix = pointColumns(s.key) + ',';
    // A point without flagged runs has an empty curve and so adds no rows.
    for (const stats::SurvivalStep& step : s.survival) {
      table += prefix + time(step.time) + ',' + std::to_string(step.atRisk) + ',' +
               std::to_string(step.events) + ',' + measure(step.survival) + ',' +
               measure(step.interval.low) + ',' + measure(step.interval.high) + ',' + s.key.ramp +
               '\n';
    }
  }
  return table;
}

std::optional<ScanSummary> summaryOfRunsTable(std::string_view table, const SummaryRequest& request,
                                              std::string& error) {
  RunsTableReader reader;
  ScanSummary summary;
  RunRecord run;
  bool header = true;
  for (std::size_t at = 0; at < table.size();) {
    // A last line without a line break ends at the table's end. A final line break leaves nothing
    // behind it, so no empty row is read.
    const std::size_t end = std::min(table.find('\n', at), table.size());
    const std::string_view line = table.substr(at, end - at);
    at = end + 1;
    // The first line goes to the header reader, each later one to the row reader. One bad line
    // rejects the whole table, so no summary is built from part of it.
    if (header ? !reader.readHeader(line) : !reader.readRow(line, run)) {
      error = "runs table: " + reader.error();
      return std::nullopt;
    }
    if (!header) summary.add(run);
    header = false;
  }
  // Still set only if the loop never ran, that is, for an empty table.
  if (header) {
    error = "runs table: no header line";
    return std::nullopt;
  }
  summary.finish(request);
  return summary;
}
