#include "model/move_tally.h"

void MoveTally::reset() { *this = MoveTally(); }

std::int32_t MoveTally::departures(Species species, Direction direction) const {
  return departures_[species == speciesA ? 0 : 1][direction];
}

void MoveTally::updateNetCurrent() {
  const auto& a = departures_[0];
  const auto& b = departures_[1];
  // Favoured directions count +1: N and E for A, S and O for B.
  netCurrent_ = a[north] + a[east] - a[south] - a[west] - b[north] - b[east] + b[south] + b[west];
}

void MoveTally::print() {
  ReportLine line;
  appendTo(line);
  line.end();
}

void MoveTally::appendTo(ReportLine& line) {
  updateNetCurrent();
  static const char* const labels[2][4] = {{" A_N ", " A_E ", " A_S ", " A_O "},
                                           {" B_N ", " B_E ", " B_S ", " B_O "}};
  for (int s = 0; s < 2; ++s) {
    for (int d = 0; d < 4; ++d) line.text(labels[s][d]).number(departures_[s][d]);
  }
  line.text(" TOT ").number(netCurrent_);
}
