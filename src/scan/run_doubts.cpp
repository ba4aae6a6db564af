#include "scan/run_doubts.h"

#include <cmath>

void RunDoubts::add(const RunResult& result, std::uint64_t point) {
  if (result.drawsWrapped) ++wrapped_;
  if (!result.driftZ || std::abs(*result.driftZ) < 3) return;
  ++drifting_;
  if (lastPoint_ != point + 1) ++driftingPoints_;
  lastPoint_ = point + 1;
}

std::string RunDoubts::summary() const {
  const auto runs = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); };
  std::string text;
  if (drifting_ > 0) {
    text = runs(drifting_) + " at " + std::to_string(driftingPoints_) +
           (driftingPoints_ == 1 ? " point" : " points") +
           " not stationary (|drift_z| >= 3, the stationary column)";
  }
  if (wrapped_ > 0) {
    text += (text.empty() ? "" : "; ") + runs(wrapped_) +
            " past the generator's 2^31 draws (draws_wrapped)";
  }
  text += drifting_ > 0 ? ": a longer --warmup should help" : "";
  return text + (wrapped_ > 0 ? (drifting_ > 0 ? ", " : ": ") +
                                    std::string("--generator counter has no period")
                              : "");
}
