#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/report_format.h"
#include "model/step_counts.h"

// One saved nelvar report, as read back from its text.
using LatticeRows = std::array<std::string, reportSize>;  // 'A', 'B' or ' '

struct Report {
  std::string name;  // file name as given, or "standard input"
  LatticeRows initial;
  LatticeRows final;
  std::array<int, reportShifts> initialAutocorrelation{};
  std::array<int, reportShifts> finalAutocorrelation{};
  std::array<StepCounts, reportSteps> steps{};  // each one's TOT is its net current
};

// Number of sites of a lattice printout holding `glyph` ('A' or 'B').
int countOf(const LatticeRows& rows, char glyph);

// Whether two reports tell the same run, whatever their names.
bool sameRun(const Report& a, const Report& b);

// The reports of one picture: each run once (a note for each left out), all
// of one density (otherwise nothing, and `error` says which two differ).
std::optional<std::vector<Report>> oneOfEachRun(std::vector<Report> reports,
                                                std::vector<std::string>& notes,
                                                std::string& error);

// The configuration of the run, from the particle count: a fill gives about
// its density's share of the sites, within a few dozen particles.
const Configuration& configurationOf(const Report& report);

// The last component of a report's name, for titles: a long path would run
// off the edge.
std::string fileNameOf(const std::string& name);
