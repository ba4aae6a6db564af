#include "scan/scan_summary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "io/value_lists.h"
#include "model/worker_threads.h"
#include "scan/tables.h"

PointKey PointKey::of(const RunRecord& run) {
  return {run.density, run.bias, run.rows, run.cols, run.warmup, run.measure, run.start, run.ramp};
}

bool PointKey::sameCurve(const PointKey& other) const {
  return std::tie(bias, rows, cols, warmup, measure, start, ramp) ==
         std::tie(other.bias, other.rows, other.cols, other.warmup, other.measure, other.start,
                  other.ramp);
}

std::string PointKey::branch() const {
  std::string name = start == "random" ? "" : "start " + start;
  if (ramp != "none") name += (name.empty() ? "" : ", ") + std::string("ramp ") + ramp;
  return name;
}

void ScanSummary::add(const RunRecord& run) {
  const PointKey key = PointKey::of(run);
  // A table holds each point's runs together: look up only a new point.
  if (runs_.empty() || !(runs_[current_].key == key)) {
    const auto [place, added] = pointIndex_.emplace(key, runs_.size());
    if (added) {
      runs_.emplace_back();
      runs_.back().key = key;
    }
    current_ = place->second;
  }
  PointRuns& point = runs_[current_];
  firstSecond_ = runCount_ == 0 ? run.second : std::min(firstSecond_, run.second);
  ++runCount_;
  point.velocity.push_back(run.velocity);
  point.currentPerLength.push_back(run.currentLate / std::sqrt(run.sites()));
  point.blocked.push_back(run.blocked);
  point.densityActual.push_back(run.densityActual);
  point.jammed.push_back(run.jammed ? (*run.jammed ? 1 : 0) : -1);
  point.tau.push_back(run.tauJam.value_or(static_cast<double>(run.steps)));
  point.observed.push_back(run.tauJam ? 1 : 0);
  if (run.phiMax && run.phi2 && run.phi4) {
    ++point.phiRuns;
    point.phi += *run.phiMax;
    point.phi2 += *run.phi2;
    point.phi4 += *run.phi4;
    point.particles += static_cast<double>(run.particles());
  }
  if (run.stationary && !*run.stationary) ++point.nonStationary;
}

namespace {

// The runs of `values` whose flag is `flag`.
std::vector<double> ofBranch(const std::vector<double>& values, const std::vector<int>& flags,
                             int flag) {
  std::vector<double> kept;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (flags[k] == flag) kept.push_back(values[k]);
  }
  return kept;
}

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

std::uint64_t mixed(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

}  // namespace

PointSummary ScanSummary::summarise(const PointRuns& runs) const {
  PointSummary s;
  s.key = runs.key;
  s.runs = static_cast<std::int64_t>(runs.velocity.size());
  s.jammedRuns = std::count(runs.jammed.begin(), runs.jammed.end(), 1);
  s.flagged = s.jammedRuns + std::count(runs.jammed.begin(), runs.jammed.end(), 0);
  if (s.flagged > 0) s.pJamInterval = stats::clopperPearson(s.jammedRuns, s.flagged);
  s.free = branchOf(runs.velocity, runs.currentPerLength, runs.blocked, runs.jammed, 0);
  s.jammed = branchOf(runs.velocity, runs.currentPerLength, runs.blocked, runs.jammed, 1);
  s.all = branchOf(runs.velocity, runs.currentPerLength, runs.blocked,
                   std::vector<int>(runs.jammed.size(), 0), 0);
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
    s.chi = runs.particles / n * (phi2 - s.phiMean * s.phiMean);
    if (phi2 > 0) s.binderU = 2 - runs.phi4 / n / (phi2 * phi2);
  }
  if (s.flagged > 0) {
    std::vector<double> time;
    std::vector<int> observed;
    for (std::size_t k = 0; k < runs.jammed.size(); ++k) {
      if (runs.jammed[k] < 0) continue;
      time.push_back(runs.tau[k]);
      observed.push_back(runs.observed[k]);
    }
    s.survival = stats::kaplanMeier(time, observed);
    s.tauMedian = stats::survivalMedian(s.survival);
  }
  s.densityActual = stats::meanAndError(runs.densityActual).mean;
  s.nonStationary = runs.nonStationary;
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

PhaseLine ScanSummary::phaseOf(const std::vector<std::size_t>& points, std::uint64_t seed) const {
  PhaseLine line;
  line.key = points_[points.front()].key;
  std::vector<double> x;
  std::vector<int> y;
  double lowest = 2;
  double highest = -1;
  bool below = false;
  bool above = false;
  for (const std::size_t p : points) {
    const PointRuns& runs = runs_[p];
    for (std::size_t k = 0; k < runs.jammed.size(); ++k) {
      if (runs.jammed[k] < 0) continue;
      x.push_back(runs.densityActual[k]);
      y.push_back(runs.jammed[k]);
    }
    const PointSummary& point = points_[p];
    if (point.flagged == 0) continue;
    lowest = std::min(lowest, point.key.density);
    highest = std::max(highest, point.key.density);
    below = below || 2 * point.jammedRuns < point.flagged;
    above = above || 2 * point.jammedRuns > point.flagged;
  }
  line.runs = static_cast<std::int64_t>(x.size());
  const std::string name = "--phase: " + curveName(line.key) + ": ";
  if (x.empty()) {
    line.advice = name + "the runs table has no jammed flags";
    return line;
  }
  if (!below || !above) {
    const std::string from = shortestDecimal(lowest) + " to " + shortestDecimal(highest);
    line.advice = name + (above ? "more than half of the runs jam at every density from " + from +
                                      "; add densities below " + shortestDecimal(lowest)
                                : "fewer than half of the runs jam at every density from " + from +
                                      "; add densities above " + shortestDecimal(highest));
    if (!above && !below) {
      line.advice = name + "exactly half of the runs jam at every density from " + from +
                    "; add densities below and above";
    }
    return line;
  }
  line.fit = stats::fitLogistic(x, y);
  if (!line.fit) {
    line.advice = name + "no logistic curve fits the jammed flags";
    return line;
  }
  line.bracketed = true;
  line.interval = stats::bootstrapCenter(x, y, bootstrapResamples, seed);
  return line;
}

void ScanSummary::finish(int threads, bool phases) {
  points_.clear();
  phases_.clear();
  points_.reserve(runs_.size());
  for (const PointRuns& runs : runs_) points_.push_back(summarise(runs));
  if (!phases) return;
  // The curves in the order of their first point.
  std::vector<std::vector<std::size_t>> curves;
  for (std::size_t p = 0; p < points_.size(); ++p) {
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
  // Each curve's resamples from its own stream, all of them fixed by the
  // scan's first second.
  const std::uint64_t base = mixed(static_cast<std::uint64_t>(firstSecond_));
  phases_.resize(curves.size());
  // The bootstraps are most of the work: one curve per thread at a time.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t c = next++; c < curves.size(); c = next++) {
      phases_[c] = phaseOf(curves[c], mixed(base + c));
    }
  };
  const auto extra = std::min<std::size_t>(curves.size(), static_cast<std::size_t>(threads)) - 1;
  std::vector<std::thread> workers = startThreads(extra, work);
  work();
  for (std::thread& worker : workers) worker.join();
}

namespace {

// Times are whole steps.
std::string time(double steps) { return std::to_string(static_cast<std::int64_t>(steps)); }

std::string pointColumns(const PointKey& key) {
  return shortestDecimal(key.density) + ',' + shortestDecimal(key.bias) + ',' +
         std::to_string(key.rows) + ',' + std::to_string(key.cols) + ',' +
         std::to_string(key.warmup) + ',' + std::to_string(key.measure) + ',' + key.start;
}

const char* const pointHeader = "density,bias,rows,cols,warmup,measure,start";

// A mean and its error; the error empty with fewer than two runs, both
// empty with none.
std::string meanColumns(const stats::MeanAndError& value, std::int64_t runs) {
  if (runs == 0) return ",";
  return measure(value.mean) + ',' + (runs > 1 ? measure(value.error) : std::string());
}

std::string branchColumns(const BranchSummary& branch) {
  return std::to_string(branch.runs) + ',' + meanColumns(branch.velocity, branch.runs) + ',' +
         meanColumns(branch.currentPerLength, branch.runs) + ',' +
         meanColumns(branch.blocked, branch.runs);
}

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
    row += time(s.tauMedian->median) + ',' + time(s.tauMedian->low) + ',' +
           (s.tauMedian->high ? time(*s.tauMedian->high) : std::string());
  } else {
    row += ",,";
  }
  return row + ',' + measure(s.densityActual) + ',' + std::to_string(s.nonStationary) + ',' +
         s.key.ramp + '\n';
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
                      "tau_jam_median,tau_jam_low,tau_jam_high,density_actual,nonstationary,ramp\n";
  for (const PointSummary& s : points_) table += summaryRow(s);
  return table;
}

std::string ScanSummary::phaseTable() const {
  std::string table =
      "bias,rows,cols,warmup,measure,rho50,rho50_low,rho50_high,width,runs,bracketed,start,ramp\n";
  for (const PhaseLine& line : phases_) {
    const PointKey& k = line.key;
    table += shortestDecimal(k.bias) + ',' + std::to_string(k.rows) + ',' + std::to_string(k.cols) +
             ',' + std::to_string(k.warmup) + ',' + std::to_string(k.measure) + ',';
    if (line.bracketed) {
      table += measure(line.fit->center) + ',' +
               (line.interval ? measure(line.interval->low) + ',' + measure(line.interval->high)
                              : std::string(",")) +
               ',' + measure(line.fit->width) + ',';
    } else {
      table += ",,,,";
    }
    table += std::to_string(line.runs) + ',' + (line.bracketed ? "1" : "0") + ',' + k.start + ',' +
             k.ramp + '\n';
  }
  return table;
}

std::string ScanSummary::survivalTable() const {
  std::string table =
      std::string(pointHeader) + ",time,at_risk,events,survival,survival_low,survival_high,ramp\n";
  for (const PointSummary& s : points_) {
    const std::string prefix = pointColumns(s.key) + ',';
    for (const stats::SurvivalStep& step : s.survival) {
      table += prefix + time(step.time) + ',' + std::to_string(step.atRisk) + ',' +
               std::to_string(step.events) + ',' + measure(step.survival) + ',' +
               measure(step.interval.low) + ',' + measure(step.interval.high) + ',' + s.key.ramp +
               '\n';
    }
  }
  return table;
}
