#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/runs_table.h"

// The runs whose measures the user should not trust as they stand: a
// measuring window that drifts (|drift_z| >= 3), or draws past the LCG's
// period. A run that jams inside its window drifts by nature, and a longer
// warm-up would only move the jam: it is counted apart from those that drift
// without jamming there. A stationary run is flagged 0.27 % of the time, so
// a longer warm-up is advised only for more drifting runs than that chance
// gives. Counted as the runs come, in run order (also from a join's rows),
// and said in one line.
class RunDoubts {
 public:
  // Runs come in run order, so a point's runs come together. A run that
  // began jammed (a jam or ring start, a ramp down) has no jam to form: its
  // drift is its jam's, counted apart.
  void add(const RunRecord& run, std::uint64_t point);
  bool any() const { return jamming_.runs + drifting_.runs + beganJammed_.runs + wrapped_ > 0; }
  // "12 runs at 3 points jammed inside their measuring window ...; 2 runs
  // at 1 point drift without jamming there ...: a longer --warmup should help"
  std::string summary() const;

  // Each kind of doubt on its own, with its own advice: what Python warns
  // of, one category each, named by `kind` (the category's class name).
  struct Doubt {
    const char* kind = "";
    std::string text;
    std::string advice;  // empty when none would help
  };
  std::vector<Doubt> doubts() const;

 private:
  struct Count {
    std::int64_t runs = 0;
    std::int64_t points = 0;
    std::uint64_t lastPoint = 0;  // plus one, of the last run's point

    void add(std::uint64_t point);
    std::string text() const;
  };
  // Whether chance explains the drifting runs among the measured ones.
  bool driftsByChance() const;

  Count jamming_;
  Count beganJammed_;
  Count drifting_;
  std::int64_t measured_ = 0;  // runs with a drift_z that did not jam in the window
  std::int64_t wrapped_ = 0;
};
