/*
 * Feeds hand-built run records to RunDoubts and compares the whole closing text. closingLine gives
 * each record the same warm-up of 1000 steps, adds it under its point and asks for the summary
 * only if there is any doubt, so an empty text stands for none. The first test sorts runs by why
 * they drift, the second sets the number of drifting runs against what chance gives.
 */
#include "scan/run_doubts.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <optional>
#include <string>
#include <vector>

namespace {

// A run of a point with a 1000-step warm-up: its drift and first jam.
struct DoubtfulRun {
  // Runs with equal numbers count as one point in the "N runs at M points" of the text.
  std::uint64_t point;
  std::optional<double> driftZ;
  // Set against the warm-up of 1000: a jam at 1000 still belongs to the warm-up, one at 1001 to
  // the window.
  std::optional<std::int64_t> tauJam;
  bool wrapped;
  bool beganJammed = false;
};

std::string closingLine(const std::vector<DoubtfulRun>& runs) {
  RunDoubts doubts;
  for (const DoubtfulRun& run : runs) {
    RunRecord record;
    record.warmup = 1000;
    record.driftZ = run.driftZ;
    if (run.tauJam) record.tauJam = static_cast<double>(*run.tauJam);
    record.drawsWrapped = run.wrapped;
    if (run.beganJammed) record.start = "jam";
    doubts.add(record, run.point);
  }
  return doubts.any() ? doubts.summary() : "";
}

// The cases sit on the limits: a drift of -2.9 passes and 3.0 is flagged, whatever the sign. A jam
// in the window without a drift adds nothing, and a run that began jammed is counted apart even if
// its first jam is at 1050.
TEST(RunDoubts, RunsThatJamInTheirWindowAreToldApartFromRunsThatDrift) {
  const struct {
    const char* what;
    std::vector<DoubtfulRun> runs;
    std::string line;
  } cases[] = {
      {"stationary, or jammed in the warm-up and stationary",
       {{0, 1.0, std::nullopt, false}, {0, -2.9, 400, false}, {1, std::nullopt, 1500, false}},
       ""},
      {"drifting without a jam, or jammed in the warm-up",
       {{0, 3.5, std::nullopt, false}, {0, -4.0, 1000, false}, {2, 3.0, std::nullopt, false}},
       "3 runs at 2 points not stationary (|drift_z| >= 3, the stationary column): a longer "
       "--warmup should help"},
      {"jammed inside the window only: no warm-up would help",
       {{0, 5.0, 1001, false}, {1, -8.0, 4000, false}},
       "2 runs at 2 points jammed inside their measuring window (tau_jam after the warm-up), "
       "which makes the current drift: read them by tau_jam"},
      {"both, and a wrapped generator",
       {{0, 5.0, 1200, false}, {0, 3.2, std::nullopt, false}, {1, 0.5, std::nullopt, true}},
       "1 run at 1 point jammed inside its measuring window (tau_jam after the warm-up), "
       "which makes the current drift: read it by tau_jam; 1 run at 1 point drifts without "
       "jamming there (|drift_z| >= 3, the stationary column); 1 run past the generator's 2^31 "
       "draws (draws_wrapped): a longer --warmup should help, --generator counter has no "
       "period"},
      {"jam starts, whose jam is there from the first sample, counted apart",
       {{0, 5.0, 1001, false}, {1, 4.0, 1050, false, true}, {1, 6.0, 1050, false, true}},
       "1 run at 1 point jammed inside its measuring window (tau_jam after the warm-up), "
       "which makes the current drift: read it by tau_jam; 2 runs at 1 point began jammed (a "
       "jam or ring start, a ramp down) and drift as their jam moves or dissolves: read them by "
       "tau_free"},
      {"a wrapped generator alone",
       {{0, std::nullopt, std::nullopt, true}},
       "1 run past the generator's 2^31 draws (draws_wrapped): --generator counter has no "
       "period"},
  };
  for (const auto& c : cases) EXPECT_EQ(closingLine(c.runs), c.line) << c.what;
}

// Of n stationary runs 0.27 % are flagged by chance: no warm-up helps those.
// 4 or more of 1000 come 29 % of the time; 9 of 1000 or 4 of 100 is not.
TEST(RunDoubts, AdviceOnlyForMoreDriftingRunsThanChanceGives) {
  // All runs share point 0. `drifting` must not exceed `measured`, because the first runs of the
  // vector are overwritten in place.
  const auto flagged = [](int measured, int drifting) {
    std::vector<DoubtfulRun> runs(static_cast<std::size_t>(measured),
                                  {0, 0.5, std::nullopt, false});
    for (int k = 0; k < drifting; ++k) runs[static_cast<std::size_t>(k)].driftZ = 3.5;
    return runs;
  };
  // Chance gives about 2.7 of 1000, so 4 are named without advising a longer warm-up.
  EXPECT_EQ(
      closingLine(flagged(1000, 4)),
      "4 runs at 1 point not stationary (|drift_z| >= 3, the stationary column), which chance "
      "gives among 1000 stationary runs (0.27 % of them)");
  EXPECT_EQ(closingLine(flagged(1000, 9)),
            "9 runs at 1 point not stationary (|drift_z| >= 3, the stationary column): a longer "
            "--warmup should help");
  // The same 4 runs as in the first check, but chance gives only about 0.27 of 100, so the advice
  // returns.
  EXPECT_EQ(closingLine(flagged(100, 4)),
            "4 runs at 1 point not stationary (|drift_z| >= 3, the stationary column): a longer "
            "--warmup should help");
}

}  // namespace
