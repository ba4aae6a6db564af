#pragma once

#include <cstdint>

#include "model/cell.h"
#include "model/report_line.h"

// Departures of one time step by species and direction, and the net current.
class MoveTally {
 public:
  MoveTally() = default;

  void reset();
  void record(Species species, Direction direction);
  // Adds `count` departures, 0 or 1, to a direction known to be 0 to 3.
  void add(Species species, Direction direction, std::int32_t count) {
    departures_[species == speciesA ? 0 : 1][direction & 3] += count;
  }
  // Writes the nine labelled values and a line end; sets the net current first.
  void print();
  // The same values, without the line end, at the end of `line`.
  void appendTo(ReportLine& line);

  std::int32_t departures(Species species, Direction direction) const;
  std::int32_t netCurrent() const { return netCurrent_; }

 private:
  void updateNetCurrent();

  // [0] species A, [1] species B; within each, by direction code.
  std::int32_t departures_[2][4] = {};
  std::int32_t netCurrent_ = 0;
};

inline void MoveTally::record(Species species, Direction direction) {
  if (direction >= 0 && direction < 4) {
    ++departures_[species == speciesA ? 0 : 1][direction];
  }
}
