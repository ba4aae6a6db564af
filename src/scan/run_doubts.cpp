#include "scan/run_doubts.h"

#include <cmath>

namespace {

std::string runs(std::int64_t n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); }

}  // namespace

void RunDoubts::Count::add(std::uint64_t point) {
  ++runs;
  if (lastPoint != point + 1) ++points;
  lastPoint = point + 1;
}

std::string RunDoubts::Count::text() const {
  return ::runs(runs) + " at " + std::to_string(points) + (points == 1 ? " point" : " points");
}

void RunDoubts::add(const RunResult& result, std::uint64_t point, std::int64_t warmup,
                    bool beganJammed) {
  if (result.drawsWrapped) ++wrapped_;
  if (!result.driftZ || std::abs(*result.driftZ) < 3) return;
  if (beganJammed) {
    beganJammed_.add(point);
    return;
  }
  const bool jammedInWindow = result.tauJam && *result.tauJam > warmup;
  (jammedInWindow ? jamming_ : drifting_).add(point);
}

std::string RunDoubts::summary() const {
  std::string text;
  const auto then = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (jamming_.runs > 0) {
    const bool one = jamming_.runs == 1;
    then(jamming_.text() + " jammed inside " + (one ? "its" : "their") +
         " measuring window (tau_jam after the warm-up), which makes the current drift: read " +
         (one ? "it" : "them") + " by tau_jam");
  }
  if (beganJammed_.runs > 0) {
    const bool one = beganJammed_.runs == 1;
    then(beganJammed_.text() + " began jammed (a jam or ring start, a ramp down) and " +
         (one ? "drifts" : "drift") + " as " + (one ? "its" : "their") +
         " jam moves or dissolves: read " + (one ? "it" : "them") + " by tau_free");
  }
  if (drifting_.runs > 0) {
    const char* const drift = drifting_.runs == 1 ? " drifts" : " drift";
    then(drifting_.text() +
         (jamming_.runs + beganJammed_.runs > 0 ? drift + std::string(" without jamming there")
                                                : " not stationary") +
         " (|drift_z| >= 3, the stationary column)");
  }
  if (wrapped_ > 0) then(runs(wrapped_) + " past the generator's 2^31 draws (draws_wrapped)");
  std::string advice;
  if (drifting_.runs > 0) advice = "a longer --warmup should help";
  if (wrapped_ > 0)
    advice += (advice.empty() ? "" : ", ") + std::string("--generator counter has no period");
  return advice.empty() ? text : text + ": " + advice;
}
