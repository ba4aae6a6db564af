#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Whether a run is jammed, from its samples of the order parameter Phi_max.
//
// A random state gives Phi_max about sqrt(pi (1 - rho) / (4 N)) for N
// particles, under 0.9 / sqrt(N); a jam gives 0.5 to 0.9. The run counts as
// jammed once the mean of its last three samples reaches max(0.3, 5 / sqrt(N)),
// five times the random value and clear of a small torus's fluctuations, and
// as free again only when that mean falls below max(0.15, 2.5 / sqrt(N)):
// the gap between the two keeps a jam whose Phi_max wavers near one
// threshold from counting as many jams. The mean of three samples keeps one
// chance crest from counting at all.
struct JamThresholds {
  double jammed = 0;  // jammed at or above
  double free = 0;    // free again below

  static JamThresholds forParticles(std::int64_t particles);
};

class JamTracker {
 public:
  explicit JamTracker(std::int64_t particles);

  // The sample of the state after `step` steps; the samples come in order.
  void add(std::int64_t step, double phiMax, bool inWindow);

  // The step of the first sample found jammed; nothing when the run never jammed.
  std::optional<std::int64_t> firstJam() const { return firstJam_; }
  // The step of the first sample found free again after the first jam:
  // how long a jam held; nothing while it holds or without a jam.
  std::optional<std::int64_t> firstRelease() const { return firstRelease_; }
  // Jam-to-free changes over the whole run.
  std::int64_t switches() const { return switches_; }
  // The share of the window's samples found jammed; nothing without one.
  std::optional<double> jammedShare() const;
  // The state at the last sample; nothing without samples.
  std::optional<bool> jammedAtEnd() const;

 private:
  static constexpr int smoothing = 3;

  JamThresholds thresholds_;
  double recent_[smoothing] = {};
  std::int64_t samples_ = 0;
  std::int64_t windowSamples_ = 0;
  std::int64_t jammedWindowSamples_ = 0;
  bool jammed_ = false;
  std::optional<std::int64_t> firstJam_;
  std::optional<std::int64_t> firstRelease_;
  std::int64_t switches_ = 0;
};

// Whether the measuring window is stationary: the difference of the means of
// its two halves in units of its standard error, the error estimated by block
// averaging (up to 8 blocks per half, so that correlations shorter than a
// block do not shrink it). Values come one per step of the window.
class DriftEstimate {
 public:
  explicit DriftEstimate(std::int64_t windowSteps);

  void add(double value);
  // Nothing for a window under 4 steps; infinite when both halves are
  // constant but differ.
  std::optional<double> z() const;

 private:
  std::int64_t blockSteps_ = 1;
  std::int64_t skipped_ = 0;  // the steps before the first block
  std::int64_t seen_ = 0;
  double blockSum_ = 0;
  std::vector<double> blockMeans_;
  std::size_t blocks_ = 0;
};
