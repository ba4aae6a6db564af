#pragma once

#include <cstdint>
#include <string>

#include "scan/scan_run.h"

// The runs whose measures the user should not trust as they stand: a
// measuring window that drifts (|drift_z| >= 3), or draws past the LCG's
// period. A run that jams inside its window drifts by nature, and a longer
// warm-up would only move the jam: it is counted apart from those that drift
// without jamming there. Counted as the runs come, in run order, and said in
// one line.
class RunDoubts {
 public:
  // Runs come in run order, so a point's runs come together; `warmup` is
  // the point's. A run that began jammed (a jam start, a ramp down) has no
  // jam to form: its drift is its jam's, counted apart.
  void add(const RunResult& result, std::uint64_t point, std::int64_t warmup,
           bool beganJammed = false);
  bool any() const { return jamming_.runs + drifting_.runs + beganJammed_.runs + wrapped_ > 0; }
  // "12 runs at 3 points jammed inside their measuring window ...; 2 runs
  // at 1 point drift without jamming there ...: a longer --warmup should help"
  std::string summary() const;

 private:
  struct Count {
    std::int64_t runs = 0;
    std::int64_t points = 0;
    std::uint64_t lastPoint = 0;  // plus one, of the last run's point

    void add(std::uint64_t point);
    std::string text() const;
  };

  Count jamming_;
  Count beganJammed_;
  Count drifting_;
  std::int64_t wrapped_ = 0;
};
