/*
 * Scores how jammed a state is, follows that score over a run, and tests a series of values for
 * drift. A block side is chosen from the density, the blocks' order is measured, and the largest
 * ratio of a block's order to its own threshold becomes the score. JamChart derives its blocks
 * from the same side, so its curve and lines agree with the rule. JamTracker turns successive
 * scores into a jammed or free state with hysteresis. DriftEstimate stands apart: it averages a
 * window's values in blocks and fits a line through the means.
 */
#include "model/jam_rule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

JamThresholds JamThresholds::forParticles(std::int64_t particles) {
  // Infinite thresholds keep an empty block from ever jamming: its finite order divided by
  // infinity scores 0.
  if (particles <= 0) {
    const double never = std::numeric_limits<double>::infinity();
    return {never, never};
  }
  const double root = std::sqrt(static_cast<double>(particles));
  // With 100 particles the root is 10, giving 0.5 and 0.25; from 278 particles on the floors 0.3
  // and 0.15 hold.
  return {std::max(0.3, 5 / root), std::max(0.15, 2.5 / root)};
}

double jamScoreOf(const std::vector<BlockOrder>& blocks) {
  double score = 0;
  for (const BlockOrder& block : blocks)
    score = std::max(score, block.phiMax / JamThresholds::forParticles(block.particles).jammed);
  return score;
}

int jamBlockSide(std::int64_t particles, std::int64_t sites) {
  constexpr std::int64_t smallest = 64, particlesPerBlock = 1024;
  if (particles <= 0) return static_cast<int>(smallest);
  // From the square root, then exactly in whole numbers.
  auto side = std::max(smallest, static_cast<std::int64_t>(std::sqrt(
                                     static_cast<double>(particlesPerBlock) *
                                     static_cast<double>(sites) / static_cast<double>(particles))));
  // The floating-point root is only a first guess, and these loops settle the smallest side
  // exactly. For 1000 particles on 10000 sites the guess is 101, but 101 * 101 * 1000 falls short
  // of 10240000, so the side becomes 102.
  while (side > smallest && (side - 1) * (side - 1) * particles >= particlesPerBlock * sites)
    --side;
  while (side * side * particles < particlesPerBlock * sites) ++side;
  return static_cast<int>(side);
}

double jamScoreOf(const OccupancyBits& state) {
  const std::int64_t sites = std::int64_t{state.rows} * state.cols;
  return jamScoreOf(blockOrderOf(state, jamBlockSide(state.particleCount(), sites)));
}

JamChart JamChart::of(std::int64_t particles, int rows, int cols) {
  const int side = jamBlockSide(particles, std::int64_t{rows} * cols);
  int rowBlocks = blocksAlong(rows, side);
  int colBlocks = blocksAlong(cols, side);
  JamChart chart;
  // Without particles there are no blocks to read: the whole torus, as empty.
  chart.wholeTorus = particles <= 0 || (rowBlocks == 1 && colBlocks == 1);
  // Also covers an empty torus large enough for several blocks, so the divisions below describe
  // the torus as a whole.
  if (chart.wholeTorus) rowBlocks = colBlocks = 1;
  chart.blockRows = rows / rowBlocks;
  chart.blockCols = cols / colBlocks;
  chart.evenBlocks = rows % rowBlocks == 0 && cols % colBlocks == 0;
  chart.blockParticles = particles / (std::int64_t{rowBlocks} * colBlocks);
  chart.thresholds = JamThresholds::forParticles(chart.blockParticles);
  return chart;
}

double JamChart::valueOf(double score, double wholeTorusPhiMax) const {
  return wholeTorus ? wholeTorusPhiMax : score * thresholds.jammed;
}

double JamChart::valueOf(const OccupancyBits& state) const {
  if (wholeTorus) return fourierModesOf(state).phiMax;
  // The 0 is a placeholder: with several blocks valueOf does not read the whole torus's measure.
  return valueOf(jamScoreOf(state), 0);
}

std::string JamChart::name() const {
  if (wholeTorus) return "order parameter \xce\xa6_max";
  return "\xce\xa6_max of the most ordered block, " + std::string(evenBlocks ? "" : "about ") +
         std::to_string(blockRows) + " \xc3\x97 " + std::to_string(blockCols) + " sites";
}

void JamTracker::add(std::int64_t step, double score, bool inWindow) {
  // Overwrites the oldest of the last three scores. Until three have come, the mean is over those
  // present, so a first score of 1 or more counts as jammed at once.
  recent_[samples_ % smoothing] = score;
  ++samples_;
  const std::int64_t count = std::min<std::int64_t>(samples_, smoothing);
  double sum = 0;
  for (std::int64_t k = 0; k < count; ++k) sum += recent_[k];
  const double smoothed = sum / static_cast<double>(count);
  // Scores 1.5, 0.9, 0.9 have mean 1.1 and are jammed; a following 0.1 brings it to 0.63, still
  // jammed, and another 0.1 to 0.37, which frees it.
  if (!jammed_ && smoothed >= jammedScore) {
    jammed_ = true;
    if (!firstJam_) firstJam_ = step;
  } else if (jammed_ && smoothed < freeScore) {
    jammed_ = false;
    if (!firstRelease_) firstRelease_ = step;
    ++switches_;
  }
  // Comes after the state change, so a window sample counts under the state it has just brought
  // about.
  if (inWindow) {
    ++windowSamples_;
    if (jammed_) ++jammedWindowSamples_;
  }
}

std::optional<double> JamTracker::jammedShare() const {
  if (windowSamples_ == 0) return std::nullopt;
  return static_cast<double>(jammedWindowSamples_) / static_cast<double>(windowSamples_);
}

std::optional<bool> JamTracker::jammedAtEnd() const {
  if (samples_ == 0) return std::nullopt;
  return jammed_;
}

DriftEstimate::DriftEstimate(std::int64_t windowSteps) {
  if (windowSteps < 4) return;
  // An even number of blocks, 4 to 8, which leaves the fit at least two degrees of freedom. A
  // window of 100 steps gives 8 blocks of 12 with 4 steps skipped; one of 7 gives 6 blocks of 1
  // with 1 skipped.
  const std::int64_t blocks = std::min<std::int64_t>(8, windowSteps - windowSteps % 2);
  blocks_ = static_cast<std::size_t>(blocks);
  blockSteps_ = windowSteps / blocks;
  // The steps that do not fill a block are the window's first, the least settled.
  skipped_ = windowSteps - blocks * blockSteps_;
  blockMeans_.reserve(blocks_);
}

void DriftEstimate::add(double value) {
  // The order of the tests matters: seen_ must count the skipped values too, as the block ends
  // below are reckoned from it. Values after the last block are ignored.
  if (blocks_ == 0 || seen_++ < skipped_ || blockMeans_.size() == blocks_) return;
  blockSum_ += value;
  if ((seen_ - skipped_) % blockSteps_ == 0) {
    blockMeans_.push_back(blockSum_ / static_cast<double>(blockSteps_));
    blockSum_ = 0;
  }
}

std::optional<DriftTest> DriftEstimate::test() const {
  // No result until the whole window has been fed in, since a partial set of means would not match
  // n.
  if (blocks_ == 0 || blockMeans_.size() != blocks_) return std::nullopt;
  const auto n = static_cast<double>(blocks_);
  double mean = 0;
  for (const double m : blockMeans_) mean += m;
  mean /= n;
  // Least squares on x = block - (n - 1) / 2, so the intercept is the mean.
  double sxx = 0;
  double sxy = 0;
  for (std::size_t b = 0; b < blocks_; ++b) {
    // For 8 blocks x runs from -3.5 to 3.5 and sxx comes to 42.
    const double x = static_cast<double>(b) - (n - 1) / 2;
    sxx += x * x;
    sxy += x * (blockMeans_[b] - mean);
  }
  const double slope = sxy / sxx;
  double residuals = 0;
  for (std::size_t b = 0; b < blocks_; ++b) {
    const double r = blockMeans_[b] - mean - slope * (static_cast<double>(b) - (n - 1) / 2);
    residuals += r * r;
  }
  DriftTest test;
  test.degreesOfFreedom = n - 2;
  // The slope's standard error: the residual variance over n - 2 degrees of freedom, divided by
  // the spread of x.
  const double error = std::sqrt(residuals / (n - 2) / sxx);
  // Rounding leaves residuals of a line that are not quite 0.
  if (error <= 1e-12 * (std::abs(mean) + std::abs(slope))) {
    // Means all equal give t = 0, no drift; means exactly on a slope give an infinite t with the
    // slope's sign.
    test.t = slope == 0 ? 0.0 : std::copysign(std::numeric_limits<double>::infinity(), slope);
    return test;
  }
  test.t = slope / error;
  return test;
}
