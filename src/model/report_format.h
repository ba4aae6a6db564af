#pragma once

#include <cstddef>
#include <string_view>

#include "model/cell.h"
#include "model/model_constants.h"

// The text of nelvar's report, owned here so that the program that writes it
// and the tools that read it back agree to the byte. Values only.

// A report shows the program's own lattice, steps and shifts.
inline constexpr int reportSize = latticeSize;
inline constexpr int reportSteps = stepCount;
inline constexpr int reportShifts = autocorrelationShifts;

inline constexpr std::string_view initialHeader = "Stato Iniziale ";
inline constexpr std::string_view finalHeader = "Stato Finale ";
inline constexpr std::string_view autocorrelationLabel = " autoc ";
inline constexpr std::string_view closingPrompt = "Premi un tasto per finire ";

// The fields of a step line, each with its blanks as printed: the departures
// of species A then B, each by direction code, then the net current.
inline constexpr std::string_view departureLabels[2][4] = {{" A_N ", " A_E ", " A_S ", " A_O "},
                                                           {" B_N ", " B_E ", " B_S ", " B_O "}};
inline constexpr std::string_view netCurrentLabel = " TOT ";

// A label without its blanks, as tables and messages name the field.
constexpr std::string_view bareLabel(std::string_view label) {
  return label.substr(1, label.size() - 2);
}

// The trace build's lines start with these.
inline constexpr std::string_view rulePrefix = "posizione ";
inline constexpr std::string_view arrivalsPrefix = "siAffacciano( ";

// A site of a printed lattice.
inline constexpr char glyphA = 'A';
inline constexpr char glyphB = 'B';
inline constexpr char glyphEmpty = ' ';

inline char glyphOf(const Cell& cell) {
  return !cell.isOccupied() ? glyphEmpty : cell.species() == speciesA ? glyphA : glyphB;
}

// Line numbers (1-based) of the report's parts: a header, the lattice's
// rows, an empty line and the autocorrelation, for each state, with the step
// lines between them.
inline constexpr int initialHeaderLine = 1;
inline constexpr int initialFirstRowLine = initialHeaderLine + 1;
inline constexpr int initialAutocorrelationLine = initialFirstRowLine + reportSize + 1;
inline constexpr int firstStepLine = initialAutocorrelationLine + 1;
inline constexpr int finalHeaderLine = firstStepLine + reportSteps;
inline constexpr int finalFirstRowLine = finalHeaderLine + 1;
inline constexpr int finalAutocorrelationLine = finalFirstRowLine + reportSize + 1;

// The two configurations the program is built in.
struct Configuration {
  const char* name = "";
  double density = 0;
};
inline constexpr Configuration configurations[2] = {{"dense", 0.5}, {"sparse", 0.1}};

// The configuration of a run of `density`, which is one of the two: a run of
// any other density is the sparse kind.
constexpr const Configuration& configurationOf(double density) {
  return density == configurations[0].density ? configurations[0] : configurations[1];
}
