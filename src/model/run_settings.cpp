#include "model/run_settings.h"

#include <initializer_list>

namespace {

constexpr std::initializer_list<Fill> fills = {Fill::bernoulli, Fill::canonical};
constexpr std::initializer_list<Generator> generators = {Generator::lcg, Generator::counter};
constexpr std::initializer_list<Start> starts = {Start::random, Start::jam, Start::ring};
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

const char* nameOf(Fill fill) { return fill == Fill::canonical ? "canonical" : "bernoulli"; }

const char* nameOf(Generator generator) {
  return generator == Generator::counter ? "counter" : "lcg";
}

const char* nameOf(Start start) {
  return start == Start::jam ? "jam" : start == Start::ring ? "ring" : "random";
}

std::optional<Fill> fillNamed(const std::string& name) { return named(fills, name); }
std::optional<Generator> generatorNamed(const std::string& name) { return named(generators, name); }
std::optional<Start> startNamed(const std::string& name) { return named(starts, name); }

std::string fillNames() { return namesOf(fills); }
std::string generatorNames() { return namesOf(generators); }
std::string startNames() { return namesOf(starts); }

const char* nameOf(Ramp ramp) {
  return ramp == Ramp::up ? "up" : ramp == Ramp::down ? "down" : "none";
}
std::optional<Ramp> rampNamed(const std::string& name) { return named(ramps, name); }
std::string rampNames() { return namesOf(ramps); }

std::vector<std::string> fillNameList() { return listOf(fills); }
std::vector<std::string> generatorNameList() { return listOf(generators); }
std::vector<std::string> startNameList() { return listOf(starts); }
std::vector<std::string> rampNameList() { return listOf(ramps); }
