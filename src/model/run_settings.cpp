/*
 * Turns the choices of a run into text names and back. Parsing has no table of its own: it
 * compares the input with what nameOf gives for each listed choice, so printing and reading agree
 * on the spelling. A name that matches nothing comes back as an empty optional, leaving the error
 * to the caller. Starts are handled apart from the lists because a nucleus carries a size in its
 * name.
 */
#include "model/run_settings.h"

#include <algorithm>
#include <initializer_list>

#include "model/initial_fill.h"

namespace {

// These lists drive both parsing and the printed names, in this order: a new enumerator must be
// added here and in its nameOf.
constexpr std::initializer_list<Fill> fills = {Fill::bernoulli, Fill::canonical};
constexpr std::initializer_list<Generator> generators = {Generator::lcg, Generator::counter};
constexpr std::initializer_list<Ramp> ramps = {Ramp::none, Ramp::up, Ramp::down};

template <typename Choice>
std::optional<Choice> named(std::initializer_list<Choice> all, const std::string& name) {
  for (const Choice choice : all) {
    if (name == nameOf(choice)) return choice;
  }
  return std::nullopt;
}

template <typename Choice>
std::string namesOf(std::initializer_list<Choice> all) {
  std::string names;
  for (const Choice choice : all)
    names += (names.empty() ? "" : ", ") + std::string(nameOf(choice));
  return names;
}

template <typename Choice>
std::vector<std::string> listOf(std::initializer_list<Choice> all) {
  std::vector<std::string> names;
  for (const Choice choice : all) names.emplace_back(nameOf(choice));
  return names;
}

}  // namespace

// A value other than canonical reads as bernoulli.
const char* nameOf(Fill fill) { return fill == Fill::canonical ? "canonical" : "bernoulli"; }

const char* nameOf(Generator generator) {
  return generator == Generator::counter ? "counter" : "lcg";
}

std::string nameOf(Start start) {
  switch (start.shape) {
    case Start::Shape::jam:
      return "jam";
    case Start::Shape::ring:
      return "ring";
    case Start::Shape::nucleus:
      return "nucleus:" + std::to_string(start.nucleus);
    case Start::Shape::random:
      break;
  }
  return "random";
}

std::optional<Fill> fillNamed(const std::string& name) { return named(fills, name); }
std::optional<Generator> generatorNamed(const std::string& name) { return named(generators, name); }
std::optional<Start> startNamed(const std::string& name) {
  for (const Start start : {Start::random, Start::jam, Start::ring}) {
    if (name == nameOf(start)) return start;
  }
  const std::string prefix = "nucleus:";
  // Needs one to ten digits without a leading zero, so each size has one spelling and nucleus:0 is
  // refused. Ten digits cannot overflow the 64-bit sum below.
  if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() ||
      name.size() > prefix.size() + 10 || name[prefix.size()] == '0')
    return std::nullopt;
  std::int64_t particles = 0;
  for (std::size_t k = prefix.size(); k < name.size(); ++k) {
    if (name[k] < '0' || name[k] > '9') return std::nullopt;
    // For nucleus:120 the sum runs 1, 12, 120.
    particles = 10 * particles + (name[k] - '0');
  }
  if (particles > maximumSites) return std::nullopt;
  return Start::nucleusOf(particles);
}

std::string fillNames() { return namesOf(fills); }
std::string generatorNames() { return namesOf(generators); }
// A nucleus is named by its size: nucleus:SIZE stands for every one.
std::string startNames() { return "random, jam, ring, nucleus:SIZE"; }

const char* nameOf(Ramp ramp) {
  return ramp == Ramp::up ? "up" : ramp == Ramp::down ? "down" : "none";
}
std::optional<Ramp> rampNamed(const std::string& name) { return named(ramps, name); }
std::string rampNames() { return namesOf(ramps); }

std::vector<std::string> fillNameList() { return listOf(fills); }
std::vector<std::string> generatorNameList() { return listOf(generators); }
// The last entry is a pattern for display: startNamed refuses it literally, as S is no digit.
std::vector<std::string> startNameList() { return {"random", "jam", "ring", "nucleus:SIZE"}; }
std::vector<std::string> rampNameList() { return listOf(ramps); }

std::int64_t largestNucleus(int rows, int cols, double density) {
  const CanonicalCounts counts = canonicalCounts(rows, cols, density);
  // The largest n with n / 2 rounded up within a and rounded down within b: a = 5, b = 3 gives
  // min(10, 7) = 7, split 4 and 3.
  return std::min(2 * counts.a, 2 * counts.b + 1);
}
