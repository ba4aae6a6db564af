#include "report.h"

int StepCounts::favoured() const {
  return departures[0][0] + departures[0][1] + departures[1][2] + departures[1][3];
}

int StepCounts::unfavoured() const {
  return departures[0][2] + departures[0][3] + departures[1][0] + departures[1][1];
}

int countOf(const LatticeRows& rows, char glyph) {
  int count = 0;
  for (const std::string& row : rows) {
    for (const char c : row) count += c == glyph;
  }
  return count;
}
