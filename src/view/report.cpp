/*
 * Answers questions about reports already read: how many particles a lattice holds, which
 * configuration a run belongs to, and which of several reports may share one picture.
 * oneOfEachRun() builds on the others, dropping repeats before it compares densities, so that a
 * mean counts no run twice and mixes no densities.
 */
#include "view/report.h"

int countOf(const LatticeRows& rows, char glyph) {
  int count = 0;
  for (const std::string& row : rows) {
    for (const char c : row) count += c == glyph;
  }
  return count;
}

// The name is ignored, and the autocorrelations need no comparing because they follow from the
// lattices.
bool sameRun(const Report& a, const Report& b) {
  return a.initial == b.initial && a.final == b.final && a.steps == b.steps;
}

std::optional<std::vector<Report>> oneOfEachRun(std::vector<Report> reports,
                                                std::vector<std::string>& notes,
                                                std::string& error) {
  std::vector<Report> kept;
  for (Report& report : reports) {
    const Report* same = nullptr;
    for (const Report& k : kept) {
      // The pointer into `kept` holds because nothing is appended until this report is settled.
      if (sameRun(k, report)) same = &k;
    }
    if (same != nullptr) {
      notes.push_back(report.name + " is the same run as " + same->name + "; it counts once");
      continue;
    }
    const std::string kind(configurationOf(report).name);
    // configurationOf() returns references into one array, so equal addresses mean the same
    // configuration. Comparing with the first kept report is enough, as the others already agreed
    // with it.
    if (!kept.empty() && &configurationOf(kept.front()) != &configurationOf(report)) {
      error = "will not mix the " + kind + " run of " + report.name + " with the " +
              std::string(configurationOf(kept.front()).name) + " run of " + kept.front().name +
              " in one mean; draw each density on its own";
      return std::nullopt;
    }
    kept.push_back(std::move(report));
  }
  return kept;
}

const Configuration& configurationOf(const Report& report) {
  // Half way between the dense fill and the sparse one, far from both.
  constexpr double between =
      (configurations[0].density + configurations[1].density) / 2 * reportSize * reportSize;
  const int particles = countOf(report.initial, glyphA) + countOf(report.initial, glyphB);
  return particles > between ? configurations[0] : configurations[1];
}

// "runs/a.txt" gives "a.txt"; a name ending in a slash, such as "runs/", is returned whole rather
// than as nothing.
std::string fileNameOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
}
