#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "rare/ffs_estimate.h"
#include "scan/rate_fit.h"
#include "scan/runs_table.h"
#include "scan/statistics.h"

// What the runs of one point share, as the runs table gives it.
struct PointKey {
  double density = 0;
  double bias = 0;
  int rows = 0;
  int cols = 0;
  std::int64_t warmup = 0;
  std::int64_t measure = 0;
  std::string start;
  std::string ramp;

  static PointKey of(const RunRecord& run);
  // The same phase line: every parameter but the density.
  bool sameCurve(const PointKey& other) const;
  auto tied() const { return std::tie(density, bias, rows, cols, warmup, measure, start, ramp); }
  // The start and ramp as labels name them, empty for a random start without a ramp.
  std::string branch() const;
  // A jam start, a ring or a ramp down begins jammed: its curve is the
  // jammed branch, whose end it gives, not an onset.
  bool beginsJammed() const { return start != "random" || ramp == "down"; }
  bool operator<(const PointKey& other) const { return tied() < other.tied(); }
  bool operator==(const PointKey& other) const { return tied() == other.tied(); }
};

// The runs' first jams over their free time at risk: each run is at risk
// on every site from its start to its first jam, or to its end when it
// never jammed. A Poisson count over that exposure, with its exact interval.
struct NucleationRate {
  std::int64_t firstJams = 0;
  double siteSteps = 0;  // sites times free steps, summed over the runs
  double rate = 0;
  stats::Interval interval;
};

// A branch of a point's runs, the free or the jammed ones: means with
// standard errors, so that a bimodal point is never averaged into one.
// A point's rate read off its curve's fit: at the point's nominal density,
// with the factor by which it grows per 0.01 of density.
struct FittedRate {
  double rate = 0;
  stats::Interval interval;
  double factor = 0;
  stats::Interval factorInterval;
};

// The rate against each run's real density, fitted to the first jams of a
// size's random starts (rows and cols its size), per bias and window, or
// pooled over the sizes from 128 x 128 on and their windows, per bias
// (rows, cols, warmup and measure 0).
struct RateCurveFit {
  PointKey key;  // its density is the first point's
  std::vector<std::pair<int, int>> sizes;
  stats::RateFit fit;
  std::int64_t runs = 0;
  // The median lag the waiting times were shifted by: nothing while no
  // lag is known, and then they are used unshifted.
  std::optional<double> lag;
  bool pooled() const { return key.rows == 0; }
};

// The smallest torus whose first jams are pooled into one rate per site:
// on smaller tori too few particles feed a nucleus.
inline constexpr double pooledSitesFrom = 128.0 * 128.0;

struct BranchSummary {
  std::int64_t runs = 0;
  stats::MeanAndError velocity;
  stats::MeanAndError currentPerLength;  // net current per step / sqrt(rows * cols)
  stats::MeanAndError blocked;
};

struct PointSummary {
  PointKey key;
  std::int64_t runs = 0;
  std::int64_t flagged = 0;  // runs with a jammed flag
  std::int64_t jammedRuns = 0;
  std::optional<stats::Interval> pJamInterval;  // with flagged > 0
  BranchSummary free;
  BranchSummary jammed;
  // Every run, for a picture of a scan without jammed flags (no sample of
  // the order parameter); no table gives this mixture.
  BranchSummary all;
  double velocityMedian = 0;
  double velocityLowQuartile = 0;
  double velocityHighQuartile = 0;
  // Across the runs with an order parameter: <Phi>, chi = M (<Phi^2> - <Phi>^2)
  // with M the mean number of particles, and U = 2 - <Phi^4> / <Phi^2>^2.
  std::int64_t phiRuns = 0;
  double phiMean = 0;
  double chi = 0;
  std::optional<double> binderU;
  // The Kaplan-Meier survival, from the runs with a flag: of the free state,
  // or of the jammed state from a jam start (survivesJammed), which has no
  // free state to lose.
  bool survivesJammed = false;
  std::vector<stats::SurvivalStep> survival;
  std::optional<stats::SurvivalMedian> tauMedian;
  double densityActual = 0;
  std::int64_t nonStationary = 0;
  // First jams per site and step of free time at risk, for random starts
  // without a ramp: those alone begin free.
  std::optional<NucleationRate> nucleation;
  // The same runs' rate from their curve's fit, where it covers the point's
  // density, and the shape of their survival (k = 1: a constant rate).
  std::optional<FittedRate> fitted;
  std::optional<stats::WeibullFit> weibull;

  double pJam() const {
    return flagged > 0 ? static_cast<double>(jammedRuns) / static_cast<double>(flagged) : 0;
  }
};

// One (bias, size, window, start, ramp) at one time: where the logistic fit
// of the runs' jammed flags against their actual densities crosses 1/2. At
// the window's end a run's flag is its state there; at an onset time T, it
// is whether it had jammed by T (tau_jam <= T).
struct PhaseLine {
  PointKey key;                // its density is the first point's
  std::int64_t onsetTime = 0;  // steps from the runs' start
  bool atEnd = true;           // read from the state at the end, not tau_jam
  std::int64_t runs = 0;
  bool bracketed = false;
  std::optional<stats::LogisticFit> fit;
  std::optional<stats::Interval> interval;
  std::string advice;  // why not bracketed, and which densities to add
  // For a curve that begins jammed, the fit's center is the branch's end:
  // where half of the jams survive to the time.
  bool branchEnd = false;
  // The rho50 the pooled rate fit predicts for this size and time:
  // r(rho50) sites (T - lag) = ln 2, where the fit covers it.
  std::optional<double> predicted;
  std::optional<stats::Interval> predictedInterval;
};

// What the statistics are asked for beyond the runs.
struct SummaryRequest {
  int threads = 1;
  // Without phases the curves' fits and bootstraps are left out.
  bool phases = true;
  // The phase table's times: empty for the end of each window alone.
  std::vector<std::int64_t> onsetTimes;
};

// The summary, phase and survival tables of a scan, from its runs table
// alone: add() each run as read back from its row, then finish().
class ScanSummary {
 public:
  static constexpr int bootstrapResamples = 1000;

  void add(const RunRecord& run);
  // Computes every point's and curve's statistics, the curves on up to
  // `request.threads` threads (the same figures on any number); the tables
  // and the picture read them after this.
  void finish(const SummaryRequest& request = {});

  const std::vector<PointSummary>& points() const { return points_; }
  // One line per curve, at the end of its window.
  const std::vector<PhaseLine>& phases() const { return phases_; }
  // The phase table's lines: per curve, one per onset time asked for, or
  // the line at the end of its window.
  const std::vector<PhaseLine>& onsets() const { return onsets_.empty() ? phases_ : onsets_; }
  // Per size, then pooled: the rate fits of the random starts.
  const std::vector<RateCurveFit>& rateFits() const { return rateFits_; }
  // The pooled fit for a curve's bias, if any.
  const RateCurveFit* pooledFit(const PointKey& key) const;
  // The median lag from nucleus to jam flag of a point's runs, before
  // finish(): their waiting times are shifted by it.
  void setLag(const PointKey& key, double lag) { lags_[key] = lag; }
  // Leaves a point's runs out of the rate fits, before finish(): one whose
  // waiting is not much longer than the lag measures a growth time, not a
  // rate. Its summary still reads the fit at its density.
  void leaveOutOfRateFits(const PointKey& key) { leftOut_.insert(key); }
  // One line for the user when a rate was fitted to Bernoulli-filled runs.
  std::string rateNote() const;
  std::uint64_t runCount() const { return runCount_; }
  std::int64_t firstSecond() const { return firstSecond_; }

  std::string summaryTable() const;
  // Columns of a method other than the runs (forward flux sampling) at the
  // end of the summary's lines: `cells` for the point of `key` (its start and
  // ramp aside), empty cells for the others.
  void addPointColumns(const std::string& header, const PointKey& key, const std::string& cells);
  // Forward flux sampling's estimate of a point, for the picture.
  // `nucleus`: rows of 'A', 'B' and ' ' of a state at the critical nucleus,
  // and its interface's lambda.
  struct FfsPoint {
    PointKey key;
    FfsEstimate estimate;
    std::vector<std::string> nucleus;
    std::int64_t nucleusLambda = 0;
  };
  void addFfs(FfsPoint point) { ffs_.push_back(std::move(point)); }
  const std::vector<FfsPoint>& ffs() const { return ffs_; }
  // The estimate of the point of `key` (its start and ramp aside), if any.
  const FfsEstimate* ffsOf(const PointKey& key) const;
  std::string phaseTable() const;
  std::string survivalTable() const;
  // The fits' curves: per fit, the rate at densities across its runs'.
  // With a torus and a time, each line also gives the chance of a jam by
  // then at its density, and each fit the rho50 it predicts there.
  struct Prediction {
    int rows = 0;
    int cols = 0;
    std::int64_t time = 0;
  };
  std::string ratesTable(const std::optional<Prediction>& prediction = std::nullopt) const;

 private:
  // The per-run values of one point, kept until finish().
  struct PointRuns {
    PointKey key;
    std::vector<double> velocity;
    std::vector<double> currentPerLength;
    std::vector<double> blocked;
    std::vector<double> densityActual;
    std::vector<int> jammed;    // -1 without a flag
    std::vector<double> tau;    // the first jam's time, or the run's end when censored
    std::vector<int> observed;  // 1 when the run jammed at its tau
    // The jammed state's: when the first jam ended (0 when none was seen,
    // the run's end when it held), and 1 when it did end.
    std::vector<double> release;
    std::vector<int> released;
    double phi = 0, phi2 = 0, phi4 = 0, particles = 0;
    std::int64_t phiRuns = 0;
    std::int64_t nonStationary = 0;
    bool bernoulli = false;  // some run's fill is Bernoulli's
  };
  PointSummary summarise(const PointRuns& runs) const;
  static NucleationRate nucleationOf(const PointRuns& runs, const PointKey& key);
  // A curve's runs with a flag: their actual densities and whether each
  // was jammed (at the end, or by `time`); the densities of its points
  // with flags, in order, and whether some has fewer (below) or more
  // (above) than half of its runs jammed.
  struct CurveFlags {
    std::vector<double> x;
    std::vector<int> y;
    std::vector<double> densities;
    bool below = false;
    bool above = false;
    // The points with both flags, which alone resolve the width.
    std::vector<double> mixed;
    std::vector<double> mostlyJammed;  // more than half of the runs jammed
  };
  CurveFlags flagsOf(const std::vector<std::size_t>& points,
                     std::optional<std::int64_t> time) const;
  PhaseLine phaseOf(const std::vector<std::size_t>& points, std::optional<std::int64_t> time,
                    std::uint64_t seed) const;

  std::vector<FfsPoint> ffs_;
  std::string extraHeader_;
  std::vector<std::pair<PointKey, std::string>> extraCells_;
  std::string extraCellsOf(const PointKey& key) const;
  double lagOf(const PointKey& key) const;
  // The runs of `points` as rate observations, their times shifted by the lag.
  stats::RateObservations rateObservations(const std::vector<std::size_t>& points) const;
  void fitRates();
  void predict(PhaseLine& line) const;

  std::vector<PointRuns> runs_;
  std::map<PointKey, double> lags_;
  std::set<PointKey> leftOut_;
  std::vector<RateCurveFit> rateFits_;
  std::map<PointKey, std::size_t> pointIndex_;
  std::size_t current_ = 0;  // the point of the last run added
  std::vector<PointSummary> points_;
  std::vector<PhaseLine> phases_;
  std::vector<PhaseLine> onsets_;
  std::uint64_t runCount_ = 0;
  std::int64_t firstSecond_ = 0;
};

// The statistics of a whole runs table given as text (its header first):
// rows in, tables out, as a saved or joined table gives them. Nothing, with
// `error` set to one line, when the table cannot be read.
std::optional<ScanSummary> summaryOfRunsTable(std::string_view table, const SummaryRequest& request,
                                              std::string& error);
