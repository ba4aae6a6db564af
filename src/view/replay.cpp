/*
 * Finds the run behind a saved report by playing candidate seeds again and comparing line by line.
 * The report's initial lattice is turned into fill classes, from which seedsOfFill() yields seeds
 * for each configuration's density. Each seed is replayed in full into a Run that holds the same
 * kinds of values as the report, and firstDifference() compares the two. The first Run without a
 * difference becomes the verdict; otherwise the message tells where the first candidate departs
 * from the report, or that there was none.
 */
#include "view/replay.h"

#include <cstdint>
#include <ctime>

#include "model/lattice.h"
#include "model/report_format.h"
#include "model/seed_search.h"

namespace {

// The rows start as empty strings and grow by one glyph per column, so each ends with reportSize
// characters, as a row read from a report has.
LatticeRows rowsOf(const Lattice& lattice) {
  LatticeRows rows;
  for (int i = 0; i < reportSize; ++i) {
    std::string& row = rows[static_cast<std::size_t>(i)];
    for (int j = 0; j < reportSize; ++j) row += glyphOf(lattice.at(i, j));
  }
  return rows;
}

std::array<int, reportShifts> autocorrelationOf(const Lattice& lattice) {
  std::array<int, reportShifts> values{};
  for (int d = 0; d < reportShifts; ++d)
    values[static_cast<std::size_t>(d)] = lattice.autocorrelationAt(d);
  return values;
}

// Flattens the rows in row-major order, so site (i, j) lands at index i * reportSize + j. A glyph
// that is neither A nor B counts as empty.
std::vector<FillClass> fillOf(const LatticeRows& rows) {
  std::vector<FillClass> sites;
  for (const std::string& row : rows) {
    for (const char c : row)
      sites.push_back(c == glyphA ? FillClass::a : c == glyphB ? FillClass::b : FillClass::empty);
  }
  return sites;
}

std::string siteName(char glyph) {
  return glyph == glyphEmpty ? "an empty site" : std::string("a particle ") + glyph;
}

// Each difference below names its line and what the report says, then
// `source`, the run that gives otherwise, and what it gives.

std::optional<std::string> latticeDifference(const LatticeRows& said, const LatticeRows& given,
                                             int firstLine, const char* which,
                                             const std::string& source) {
  // Both lattices need rows of equal length, since `given` is indexed by the bounds of `said`.
  // Rows and columns are named from 0, while firstLine is the report's line number of row 0.
  for (std::size_t i = 0; i < said.size(); ++i) {
    for (std::size_t j = 0; j < said[i].size(); ++j) {
      if (said[i][j] != given[i][j]) {
        return std::to_string(firstLine + static_cast<int>(i)) + ": " + which + " lattice, row " +
               std::to_string(i) + ", column " + std::to_string(j) + ": the report says " +
               siteName(said[i][j]) + ", " + source + siteName(given[i][j]);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> autocorrelationDifference(const std::array<int, reportShifts>& said,
                                                     const std::array<int, reportShifts>& given,
                                                     int line, const char* which,
                                                     const std::string& source) {
  for (std::size_t d = 0; d < said.size(); ++d) {
    if (said[d] != given[d]) {
      return std::to_string(line) + ": " + which + " autocorrelation at shift " +
             std::to_string(d) + ": the report says " + std::to_string(said[d]) + ", " + source +
             std::to_string(given[d]);
    }
  }
  return std::nullopt;
}

// Only the counts are compared: the reader has checked each TOT against its
// own, and the run's follow from its counts alike.
std::optional<std::string> stepDifference(const std::array<StepCounts, reportSteps>& said,
                                          const std::array<StepCounts, reportSteps>& given,
                                          const std::string& source) {
  for (std::size_t t = 0; t < said.size(); ++t) {
    for (int s = 0; s < 2; ++s) {
      for (int d = 0; d < 4; ++d) {
        const std::int32_t a = said[t].departures[s][d];
        const std::int32_t b = given[t].departures[s][d];
        if (a == b) continue;
        // Step t stands t lines below the first step line, so step 3 is reported at firstStepLine
        // + 3.
        return std::to_string(firstStepLine + static_cast<int>(t)) + ": step " + std::to_string(t) +
               ": the report says " + std::string(bareLabel(departureLabels[s][d])) + " " +
               std::to_string(a) + ", " + source + std::to_string(b);
      }
    }
  }
  return std::nullopt;
}

// The first line where the report and the run differ, or nothing.
std::optional<std::string> firstDifference(const Report& report, const Run& run) {
  // The parts are compared in the order in which the report prints them, and each comparison
  // returns at its first mismatch, so the result is the earliest differing line. Later differences
  // usually follow from an earlier one, as each state grows out of the one before.
  const std::string source = "the run of second " + std::to_string(run.firstSecond()) + " gives ";
  if (auto d = latticeDifference(report.initial, run.states.front(), initialFirstRowLine, "initial",
                                 source))
    return d;
  if (auto d = autocorrelationDifference(report.initialAutocorrelation, run.initialAutocorrelation,
                                         initialAutocorrelationLine, "initial", source))
    return d;
  if (auto d = stepDifference(report.steps, run.steps, source)) return d;
  if (auto d =
          latticeDifference(report.final, run.states.back(), finalFirstRowLine, "final", source))
    return d;
  return autocorrelationDifference(report.finalAutocorrelation, run.finalAutocorrelation,
                                   finalAutocorrelationLine, "final", source);
}

}  // namespace

// Seed and density alone fix the run. There is one more state than there are steps: states[0] is
// the fill and states[t + 1] is what step t leaves, so states.back() is the final lattice.
Run replay(std::uint32_t seed, double density) {
  Run run;
  run.seed = seed;
  run.density = density;
  Lattice played(reportSize, reportSize, density, seed);
  run.states[0] = rowsOf(played);
  // The initial autocorrelation has to be taken before the first sweep, because `played` is
  // changed in place.
  run.initialAutocorrelation = autocorrelationOf(played);
  for (std::size_t t = 0; t < run.steps.size(); ++t) {
    played.sweep();
    run.steps[t] = played.departures().counts();
    run.states[t + 1] = rowsOf(played);
  }
  run.finalAutocorrelation = autocorrelationOf(played);
  return run;
}

std::string describeSecond(std::uint32_t second) {
  const std::time_t t = static_cast<std::time_t>(second);
  // The question mark stays when gmtime cannot convert the second and returns null.
  char stamp[32] = "?";
  // Single-threaded here, so the shared result of gmtime is safe.
  if (const std::tm* utc = std::gmtime(&t))
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", utc);
  return std::to_string(second) + " (" + stamp + " UTC)";
}

// Several seeds can give the same initial lattice, so each one is replayed until a run agrees with
// the whole report. A verdict without a run still carries a message.
Verdict checkReport(const Report& report, unsigned threads) {
  const std::vector<FillClass> sites = fillOf(report.initial);
  Verdict verdict;
  for (const Configuration& configuration : configurations) {
    for (const std::uint32_t seed : seedsOfFill(sites, configuration.density, threads)) {
      Run run = replay(seed, configuration.density);
      const std::optional<std::string> difference = firstDifference(report, run);
      if (!difference) {
        // Two clock seconds are named because they lie 2^31 apart and share one seed: seed 5
        // stands for second 5 and for second 2147483653. The message is built before the run is
        // moved into the verdict, as it reads from it.
        verdict.message = report.name + ": " + run.kind() + " run of clock second " +
                          describeSecond(run.firstSecond()) + " or " +
                          describeSecond(run.secondSecond()) + "; every line matches";
        verdict.run = std::move(run);
        return verdict;
      }
      // The first candidate's difference stands unless another one matches.
      if (verdict.message.empty()) verdict.message = report.name + ":" + *difference;
    }
  }
  // A message that is still empty means that no seed was tried at either density, since each
  // failed candidate would have left its difference here.
  if (verdict.message.empty())
    verdict.message = report.name + ": no clock second gives its initial lattice, " +
                      configurations[0].name + " or " + configurations[1].name;
  return verdict;
}
