#pragma once

#include <cstdint>

#include "model/cell.h"
#include "model/report_line.h"
#include "model/step_counts.h"

// Departures of one time step by species and direction, and the net current.
class MoveTally {
 public:
  MoveTally() = default;

  void reset();
  void record(Species species, Direction direction);
  // Adds `count` departures, 0 or 1, to a direction known to be 0 to 3.
  void add(Species species, Direction direction, std::int32_t count) {
    counts_.departures[species == speciesA ? 0 : 1][direction & 3] += count;
  }
  // Writes the nine labelled values and a line end; sets the net current first.
  void print();
  // The same values, without the line end, at the end of `line`.
  void appendTo(ReportLine& line);

  std::int32_t departures(Species species, Direction direction) const;
  const StepCounts& counts() const { return counts_; }
  std::int32_t netCurrent() const { return netCurrent_; }

 private:
  void updateNetCurrent();

  StepCounts counts_;
  std::int32_t netCurrent_ = 0;
};

inline void MoveTally::record(Species species, Direction direction) {
  if (direction >= 0 && direction < 4) {
    ++counts_.departures[species == speciesA ? 0 : 1][direction];
  }
}
