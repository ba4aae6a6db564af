#include "model/run_settings.h"

const char* nameOf(Fill fill) { return fill == Fill::canonical ? "canonical" : "bernoulli"; }

const char* nameOf(Generator generator) {
  return generator == Generator::counter ? "counter" : "lcg";
}

const char* nameOf(Start start) {
  return start == Start::jam ? "jam" : start == Start::ring ? "ring" : "random";
}

std::optional<Fill> fillNamed(const std::string& name) {
  for (const Fill fill : {Fill::bernoulli, Fill::canonical}) {
    if (name == nameOf(fill)) return fill;
  }
  return std::nullopt;
}

std::optional<Generator> generatorNamed(const std::string& name) {
  for (const Generator generator : {Generator::lcg, Generator::counter}) {
    if (name == nameOf(generator)) return generator;
  }
  return std::nullopt;
}

std::optional<Start> startNamed(const std::string& name) {
  for (const Start start : {Start::random, Start::jam, Start::ring}) {
    if (name == nameOf(start)) return start;
  }
  return std::nullopt;
}
