#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// One saved nelvar report, as read back from its text.
struct StepCounts {
  int index = 0;
  // Departures of species A then B, each by direction N, E, S, O.
  std::array<std::array<int, 4>, 2> departures{};
  int netCurrent = 0;

  // Departures in each species' favoured directions (N and E for A, S and O
  // for B), and in its unfavoured ones.
  // Wide, so that nine-digit counts cannot overflow before they are bounded.
  long long favoured() const;
  long long unfavoured() const;
};

inline constexpr int reportSize = 30;
inline constexpr int reportSteps = 100;
inline constexpr int reportShifts = 30;

using LatticeRows = std::array<std::string, reportSize>;  // 'A', 'B' or ' '

struct Report {
  std::string name;  // file name as given, or "standard input"
  LatticeRows initial;
  LatticeRows final;
  std::array<int, reportShifts> initialAutocorrelation{};
  std::array<int, reportShifts> finalAutocorrelation{};
  std::array<StepCounts, reportSteps> steps{};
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

// "dense" or "sparse", from the particle count: a dense fill gives about
// 450 particles and a sparse one about 90, each within a few dozen.
const char* densityKind(const Report& report);

// The last component of a report's name, for titles: a long path would run
// off the edge.
std::string fileNameOf(const std::string& name);
