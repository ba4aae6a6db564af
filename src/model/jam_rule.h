#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/state_measures.h"

// Whether a run is jammed, from its samples of the local order parameter.
//
// A random state gives each mode about sqrt(pi (1 - rho) / (4 N)) for N
// particles and Phi_max, the largest of four, about 1.39 sqrt((1 - rho) / N),
// under 1.4 / sqrt(N); a jam gives 0.5 to 0.9 in the blocks that
// hold it. A large torus holds many jams at once, whose modes cancel over
// the whole torus, so the rule looks at each block of blockOrderOf, of
// jamBlockSide: a block's score is its Phi_max over max(0.3, 5 / sqrt(M)) for its M
// particles, over 3.6 times the random value (7 times the modes' scale) and clear of a small
// block's fluctuations, and a state's score is the largest of its blocks'. The run counts as jammed
// once the mean of its last three scores reaches 1, and as free again only when that mean falls
// below 1/2 (Phi_max below max(0.15, 2.5 / sqrt(M)) everywhere): the gap keeps a jam that wavers
// near one threshold from counting as many jams, and the mean of three samples keeps one chance
// crest from counting at all. A torus under two blocks a side is one block, the whole torus with
// its periodic modes.
struct JamThresholds {
  double jammed = 0;  // jammed at or above
  double free = 0;    // free again below

  static JamThresholds forParticles(std::int64_t particles);
};

// The side of the jam rule's blocks: the smallest s from 64 on that gives a
// block 1024 particles at the torus's density (s^2 N >= 1024 R C), 64 from
// density 1/4 on. A block's random modes have about sqrt((1 - rho) / (2 M))
// as their scale; with M >= 1024 the largest of a 1024^2 torus's thousands
// of block modes stays under a third of the jam threshold 0.3 and under the
// free one, 0.15, so that a gas reads free at any size.
int jamBlockSide(std::int64_t particles, std::int64_t sites);

// The largest block score of a state: 1 at a jam's threshold; 0 for an
// empty torus.
double jamScoreOf(const std::vector<BlockOrder>& blocks);
double jamScoreOf(const OccupancyBits& state);

// What a chart of the jam rule plots, so that its curve crosses the dashed
// jammed line where a state's score reaches 1 and the free line where it falls
// to 1/2. On a torus of one block, the whole torus's Phi_max against its
// thresholds. On one of several, the score times the jammed threshold of a
// block of the blocks' mean particles, the lines being that block's: the
// Phi_max of the most ordered block, as the rule ranks them, a block whose
// fewer particles raise its thresholds counting in their proportion. The
// whole torus's Phi_max would mislead there: its jams cancel each other's
// modes, and the rule does not read it.
struct JamChart {
  bool wholeTorus = true;
  int blockRows = 0;  // the blocks' sides, the shorter where a side's blocks differ by one
  int blockCols = 0;
  bool evenBlocks = true;           // every block of blockRows x blockCols
  std::int64_t blockParticles = 0;  // the mean of a block, the torus's for one block
  JamThresholds thresholds;         // the dashed lines

  static JamChart of(std::int64_t particles, int rows, int cols);
  // The value plotted for a state of score `score` (jamScoreOf) whose whole
  // torus has `wholeTorusPhiMax`.
  double valueOf(double score, double wholeTorusPhiMax) const;
  // The same from the state, computing only the measure this torus needs.
  double valueOf(const OccupancyBits& state) const;
  // What the value is, in words (UTF-8): "order parameter Phi_max" for one block.
  std::string name() const;
};

class JamTracker {
 public:
  static constexpr double jammedScore = 1;  // jammed at or above
  static constexpr double freeScore = 0.5;  // free again below

  // The score of the state after `step` steps; the samples come in order.
  void add(std::int64_t step, double score, bool inWindow);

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

  double recent_[smoothing] = {};
  std::int64_t samples_ = 0;
  std::int64_t windowSamples_ = 0;
  std::int64_t jammedWindowSamples_ = 0;
  bool jammed_ = false;
  std::optional<std::int64_t> firstJam_;
  std::optional<std::int64_t> firstRelease_;
  std::int64_t switches_ = 0;
};

// Whether the measuring window is stationary: the slope of a line through
// the means of 8 blocks of the window, in units of its standard error, which
// the line's residuals estimate. Blocks longer than the current's
// correlations keep their means nearly independent, and a drift, smooth or
// not, adds to the slope rather than to the error; the few degrees of freedom
// left (blocks - 2) are those of the t distribution the ratio follows. Values
// come one per step of the window.
struct DriftTest {
  double t = 0;                 // infinite when the block means lie on a sloped line
  double degreesOfFreedom = 1;  // the blocks' number less 2
};

class DriftEstimate {
 public:
  explicit DriftEstimate(std::int64_t windowSteps);

  void add(double value);
  // Nothing for a window under 4 steps.
  std::optional<DriftTest> test() const;

 private:
  std::int64_t blockSteps_ = 1;
  std::int64_t skipped_ = 0;  // the steps before the first block
  std::int64_t seen_ = 0;
  double blockSum_ = 0;
  std::vector<double> blockMeans_;
  std::size_t blocks_ = 0;
};
