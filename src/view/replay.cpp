#include "view/replay.h"

#include <ctime>

#include "model/lattice.h"
#include "model/seed_search.h"

namespace {

constexpr double densities[2] = {0.5, 0.1};
constexpr const char* stepLabels[8] = {"A_N", "A_E", "A_S", "A_O", "B_N", "B_E", "B_S", "B_O"};

// Line numbers of the parts of a report.
constexpr int initialAutocorrelationLine = 33;
constexpr int firstStepLine = 34;
constexpr int finalFirstRowLine = 135;
constexpr int finalAutocorrelationLine = 166;

LatticeRows rowsOf(const Lattice& lattice) {
  LatticeRows rows;
  for (int i = 0; i < reportSize; ++i) {
    std::string& row = rows[static_cast<std::size_t>(i)];
    for (int j = 0; j < reportSize; ++j) {
      const Cell& cell = lattice.at(i, j);
      row += !cell.isOccupied() ? ' ' : cell.species() == speciesA ? 'A' : 'B';
    }
  }
  return rows;
}

std::array<int, reportShifts> autocorrelationOf(const Lattice& lattice) {
  std::array<int, reportShifts> values{};
  for (int d = 0; d < reportShifts; ++d)
    values[static_cast<std::size_t>(d)] = lattice.autocorrelationAt(d);
  return values;
}

std::vector<FillClass> fillOf(const LatticeRows& rows) {
  std::vector<FillClass> sites;
  for (const std::string& row : rows) {
    for (const char c : row)
      sites.push_back(c == 'A' ? FillClass::a : c == 'B' ? FillClass::b : FillClass::empty);
  }
  return sites;
}

std::string siteName(char glyph) {
  return glyph == ' ' ? "an empty site" : std::string("a particle ") + glyph;
}

// The first line where the report and the run differ, or nothing.
std::optional<std::string> firstDifference(const Report& report, const Run& run) {
  const std::string source = "the run of second " + std::to_string(run.firstSecond()) + " gives ";
  const auto says = [&source](const char* label, int said, int given) {
    std::string text = "the report says ";
    text += label;
    text += " " + std::to_string(said) + ", ";
    text += source;
    text += std::to_string(given);
    return text;
  };
  const auto latticeDifference = [&](const LatticeRows& said, const LatticeRows& given,
                                     int firstLine,
                                     const char* which) -> std::optional<std::string> {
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
  };
  const auto autocorrelationDifference = [&](const std::array<int, reportShifts>& said,
                                             const std::array<int, reportShifts>& given, int line,
                                             const char* which) -> std::optional<std::string> {
    for (std::size_t d = 0; d < said.size(); ++d) {
      if (said[d] != given[d]) {
        return std::to_string(line) + ": " + which + " autocorrelation at shift " +
               std::to_string(d) + ": the report says " + std::to_string(said[d]) + ", " + source +
               std::to_string(given[d]);
      }
    }
    return std::nullopt;
  };
  if (auto d = latticeDifference(report.initial, run.states.front(), 2, "initial")) return d;
  if (auto d = autocorrelationDifference(report.initialAutocorrelation, run.initialAutocorrelation,
                                         initialAutocorrelationLine, "initial"))
    return d;
  for (std::size_t t = 0; t < run.steps.size(); ++t) {
    const StepCounts& said = report.steps[t];
    const StepCounts& given = run.steps[t];
    const std::string where =
        std::to_string(firstStepLine + static_cast<int>(t)) + ": step " + std::to_string(t) + ": ";
    for (std::size_t k = 0; k < 8; ++k) {
      const int a = said.departures[k / 4][k % 4];
      const int b = given.departures[k / 4][k % 4];
      if (a != b) return where + says(stepLabels[k], a, b);
    }
    if (said.netCurrent != given.netCurrent)
      return where + says("TOT", said.netCurrent, given.netCurrent);
  }
  if (auto d = latticeDifference(report.final, run.states.back(), finalFirstRowLine, "final"))
    return d;
  return autocorrelationDifference(report.finalAutocorrelation, run.finalAutocorrelation,
                                   finalAutocorrelationLine, "final");
}

}  // namespace

Run replay(std::uint32_t seed, double density) {
  Run run;
  run.seed = seed;
  run.density = density;
  Lattice played(reportSize, reportSize, density, seed);
  run.states[0] = rowsOf(played);
  run.initialAutocorrelation = autocorrelationOf(played);
  for (std::size_t t = 0; t < run.steps.size(); ++t) {
    played.sweep();
    StepCounts& step = run.steps[t];
    step.index = static_cast<int>(t);
    for (int s = 0; s < 2; ++s) {
      for (int d = 0; d < 4; ++d) {
        step.departures[static_cast<std::size_t>(s)][static_cast<std::size_t>(d)] =
            played.departures().departures(s == 0 ? speciesA : speciesB, d);
      }
    }
    step.netCurrent = static_cast<int>(step.favoured() - step.unfavoured());
    run.states[t + 1] = rowsOf(played);
  }
  run.finalAutocorrelation = autocorrelationOf(played);
  return run;
}

std::string describeSecond(std::uint32_t second) {
  const std::time_t t = static_cast<std::time_t>(second);
  char stamp[32] = "?";
  // Single-threaded here, so the shared result of gmtime is safe.
  if (const std::tm* utc = std::gmtime(&t))
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", utc);
  return std::to_string(second) + " (" + stamp + " UTC)";
}

Verdict checkReport(const Report& report) {
  const std::vector<FillClass> sites = fillOf(report.initial);
  Verdict verdict;
  for (const double density : densities) {
    for (const std::uint32_t seed : seedsOfFill(sites, density)) {
      Run run = replay(seed, density);
      const std::optional<std::string> difference = firstDifference(report, run);
      if (!difference) {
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
  if (verdict.message.empty())
    verdict.message = report.name + ": no clock second gives its initial lattice, dense or sparse";
  return verdict;
}
