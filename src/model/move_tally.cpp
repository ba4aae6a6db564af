/*
 * Keeps one step's departure counts and writes them as labelled values. The net current is derived
 * from the counts only when a line is written, so until then netCurrent() gives the value of the
 * last report, or 0 after a reset.
 */
#include "model/move_tally.h"

#include "model/report_format.h"

void MoveTally::reset() { *this = MoveTally(); }

std::int32_t MoveTally::departures(Species species, Direction direction) const {
  return counts_.departures[species == speciesA ? 0 : 1][direction];
}

// A step's net current stays far inside 32 bits: at most one per site.
void MoveTally::updateNetCurrent() {
  netCurrent_ = static_cast<std::int32_t>(counts_.netCurrent());
}

void MoveTally::print() {
  ReportLine line;
  appendTo(line);
  line.end();
}

void MoveTally::appendTo(ReportLine& line) {
  updateNetCurrent();
  for (int s = 0; s < 2; ++s) {
    for (int d = 0; d < 4; ++d) line.text(departureLabels[s][d]).number(counts_.departures[s][d]);
  }
  line.text(netCurrentLabel).number(netCurrent_);
}
