/*
 * Sorts each run that has a drift_z into at most one of three counts as it is added, and words the
 * counts only when asked. No record is kept: add updates running totals, driftsByChance weighs the
 * drifting runs against the measured ones, doubts makes a sentence of each count above zero, and
 * summary joins them.
 */
#include "scan/run_doubts.h"

#include <cmath>

#include "scan/statistics.h"

namespace {

std::string runs(std::int64_t n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); }

// The share of stationary runs with |drift_z| >= 3, a normal's two tails.
constexpr double falseAlarmRate = 0.0027;

}  // namespace

void RunDoubts::Count::add(std::uint64_t point) {
  ++runs;
  // Storing the point plus one leaves 0 to mean no run yet, so point 0 is counted too: runs at
  // points 0, 0, 1 give 2 points.
  if (lastPoint != point + 1) ++points;
  lastPoint = point + 1;
}

std::string RunDoubts::Count::text() const {
  // The leading :: reaches the function above, which the member runs would otherwise hide.
  return ::runs(runs) + " at " + std::to_string(points) + (points == 1 ? " point" : " points");
}

void RunDoubts::add(const RunRecord& run, std::uint64_t point) {
  // Counted before the return below, so a run without a drift_z still counts as wrapped.
  if (run.drawsWrapped) ++wrapped_;
  if (!run.driftZ) return;
  const bool beganJammed = run.start != "random" || run.ramp == "down";
  const bool jammedInWindow = run.tauJam && *run.tauJam > static_cast<double>(run.warmup);
  // Steady and drifting runs both count here, before the test against 3, so that measured_ is the
  // n of which the drifting runs are the k.
  if (!beganJammed && !jammedInWindow) ++measured_;
  if (std::abs(*run.driftZ) < 3) return;
  if (beganJammed) {
    beganJammed_.add(point);
    return;
  }
  (jammedInWindow ? jamming_ : drifting_).add(point);
}

// As many as stationary runs alone give at least 1 time in 100: the chance
// of k or more of n flagged, I_p(k, n - k + 1), is above 0.01.
bool RunDoubts::driftsByChance() const {
  // At least one drifting run is expected here. One flagged among 4 has the chance 1 - 0.9973^4 =
  // 0.0108 and passes as chance; one among 3 has 0.0081 and does not.
  const std::int64_t k = drifting_.runs;
  return k <= measured_ &&
         stats::incompleteBeta(static_cast<double>(k), static_cast<double>(measured_ - k + 1),
                               falseAlarmRate) > 0.01;
}

std::vector<RunDoubts::Doubt> RunDoubts::doubts() const {
  std::vector<Doubt> found;
  if (jamming_.runs > 0) {
    const bool one = jamming_.runs == 1;
    found.push_back({"JamInWindowWarning",
                     jamming_.text() + " jammed inside " + (one ? "its" : "their") +
                         " measuring window (tau_jam after the warm-up), which makes the current "
                         "drift: read " +
                         (one ? "it" : "them") + " by tau_jam",
                     ""});
  }
  if (beganJammed_.runs > 0) {
    const bool one = beganJammed_.runs == 1;
    found.push_back({"BeganJammedWarning",
                     beganJammed_.text() + " began jammed (a jam or ring start, a ramp down) and " +
                         (one ? "drifts" : "drift") + " as " + (one ? "its" : "their") +
                         " jam moves or dissolves: read " + (one ? "it" : "them") + " by tau_free",
                     ""});
  }
  if (drifting_.runs > 0) {
    const bool chance = driftsByChance();
    const char* const drift = drifting_.runs == 1 ? " drifts" : " drift";
    // The words "without jamming there" are used only when another doubt speaks of jams, to set
    // these runs apart from it.
    found.push_back(
        {"NotStationaryWarning",
         drifting_.text() +
             (jamming_.runs + beganJammed_.runs > 0 ? drift + std::string(" without jamming there")
                                                    : " not stationary") +
             " (|drift_z| >= 3, the stationary column)" +
             (chance ? ", which chance gives among " + std::to_string(measured_) +
                           " stationary runs (0.27 % of them)"
                     : ""),
         chance ? "" : "a longer --warmup should help"});
  }
  if (wrapped_ > 0) {
    found.push_back({"DrawsWrappedWarning",
                     runs(wrapped_) + " past the generator's 2^31 draws (draws_wrapped)",
                     "--generator counter has no period"});
  }
  return found;
}

// The doubts in one line, their advice gathered at its end.
std::string RunDoubts::summary() const {
  std::string text;
  std::string advice;
  // Empty advice is skipped, so no stray comma or colon appears; without doubts the line is empty.
  for (const Doubt& doubt : doubts()) {
    text += (text.empty() ? "" : "; ") + doubt.text;
    if (!doubt.advice.empty()) advice += (advice.empty() ? "" : ", ") + doubt.advice;
  }
  return advice.empty() ? text : text + ": " + advice;
}
