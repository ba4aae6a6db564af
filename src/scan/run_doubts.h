#pragma once

#include <cstdint>
#include <string>

#include "scan/scan_run.h"

// The runs whose measures the user should not trust as they stand: a
// measuring window that drifts (|drift_z| >= 3), or draws past the LCG's
// period. Counted as the runs come, in run order, and said in one line.
class RunDoubts {
 public:
  // Runs come in run order, so a point's runs come together.
  void add(const RunResult& result, std::uint64_t point);
  bool any() const { return drifting_ + wrapped_ > 0; }
  // "12 runs at 3 points are not stationary (|drift_z| >= 3) and ..."
  std::string summary() const;

 private:
  std::int64_t drifting_ = 0;
  std::int64_t driftingPoints_ = 0;
  std::int64_t wrapped_ = 0;
  std::uint64_t lastPoint_ = 0;  // plus one, of the last drifting run's point
};
