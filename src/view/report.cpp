#include "view/report.h"

long long StepCounts::favoured() const {
  return 0LL + departures[0][0] + departures[0][1] + departures[1][2] + departures[1][3];
}

long long StepCounts::unfavoured() const {
  return 0LL + departures[0][2] + departures[0][3] + departures[1][0] + departures[1][1];
}

int countOf(const LatticeRows& rows, char glyph) {
  int count = 0;
  for (const std::string& row : rows) {
    for (const char c : row) count += c == glyph;
  }
  return count;
}

bool sameRun(const Report& a, const Report& b) {
  const auto sameSteps = [&] {
    for (std::size_t t = 0; t < a.steps.size(); ++t) {
      if (a.steps[t].departures != b.steps[t].departures) return false;
    }
    return true;
  };
  return a.initial == b.initial && a.final == b.final && sameSteps();
}

std::optional<std::vector<Report>> oneOfEachRun(std::vector<Report> reports,
                                                std::vector<std::string>& notes,
                                                std::string& error) {
  std::vector<Report> kept;
  for (Report& report : reports) {
    const Report* same = nullptr;
    for (const Report& k : kept) {
      if (sameRun(k, report)) same = &k;
    }
    if (same != nullptr) {
      notes.push_back(report.name + " is the same run as " + same->name + "; it counts once");
      continue;
    }
    if (!kept.empty() && std::string(densityKind(kept.front())) != densityKind(report)) {
      error = "will not mix the " + std::string(densityKind(report)) + " run of " + report.name +
              " with the " + densityKind(kept.front()) + " run of " + kept.front().name +
              " in one mean; draw each density on its own";
      return std::nullopt;
    }
    kept.push_back(std::move(report));
  }
  return kept;
}

const char* densityKind(const Report& report) {
  constexpr int between = 270;  // 0.3 of the sites, far from both
  return countOf(report.initial, 'A') + countOf(report.initial, 'B') > between ? "dense" : "sparse";
}

std::string fileNameOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
}
