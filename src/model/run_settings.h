#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/model_constants.h"

// How the torus is first filled. Bernoulli fills each site on its own with
// the density as probability, as nelvar does; canonical places exactly
// round(density * sites / 2) particles of each species.
enum class Fill { bernoulli, canonical };

// Where the draws come from. The LCG is nelvar's own, one stream of draws
// with a period of 2^31; the counter generator computes each site's draw
// from the run's key, the step and the site, so it has no period.
enum class Generator { lcg, counter };

// The first state. Random is the fill above; jam is one compact jam across
// the drive with A upstream of B and a gas (fillCompactJam), the jammed
// branch's start; ring is a closed ring of full anti-diagonals around the
// torus (fillJamRing), a jam without tips; nucleus is a seed of `nucleus`
// particles shaped as the jam, in a gas (fillNucleus), for the committor.
// All but random with the canonical fill's counts whatever the fill says.
struct Start {
  enum class Shape { random, jam, ring, nucleus };
  Shape shape = Shape::random;
  std::int64_t nucleus = 0;  // the seed's particles; 0 but for a nucleus

  static const Start random;
  static const Start jam;
  static const Start ring;
  static constexpr Start nucleusOf(std::int64_t particles) { return {Shape::nucleus, particles}; }

  constexpr bool operator==(const Start& other) const {
    return shape == other.shape && nucleus == other.nucleus;
  }
  constexpr bool operator!=(const Start& other) const { return !(*this == other); }
};
inline constexpr Start Start::random{Start::Shape::random, 0};
inline constexpr Start Start::jam{Start::Shape::jam, 0};
inline constexpr Start Start::ring{Start::Shape::ring, 0};

// The most particles a nucleus start seeds on a torus at a density: its
// ceil(SIZE / 2) of A and floor(SIZE / 2) of B come from the canonical counts.
std::int64_t largestNucleus(int rows, int cols, double density);

// How a scan's runs of one branch follow each other along the densities:
// each its own fill (none), or each continuing the previous density's final
// states, with particles added (up) or taken away (down).
enum class Ramp { none, up, down };

// Each choice unless told: nelvar's fill, generator and start, and no ramp.
inline constexpr Fill defaultFill = Fill::bernoulli;
inline constexpr Generator defaultGenerator = Generator::lcg;
inline constexpr Start defaultStart = Start::random;
inline constexpr Ramp defaultRamp = Ramp::none;

// The largest torus: a side and the sites are counted in an int, with room
// for the sum of two sides.
inline constexpr std::int64_t maximumSide = std::int64_t{1} << 30;
inline constexpr std::int64_t maximumSites = 2147483647;

// Everything that decides a run, so that every front end (the scan, the
// viewer, scripts) constructs the same run from the same values.
struct RunSettings {
  int rows = latticeSize;
  int cols = latticeSize;
  double density = defaultDensity;
  double bias = ::bias;
  std::uint32_t seed = 0;
  Fill fill = defaultFill;
  Generator generator = defaultGenerator;
  Start start = defaultStart;
};

// The clock second reduced to 32 bits, as nelvar seeds itself.
inline std::uint32_t seedOfSecond(std::int64_t second) {
  return static_cast<std::uint32_t>(second);
}

// The names the tools read and write for these choices.
const char* nameOf(Fill fill);
const char* nameOf(Generator generator);
std::string nameOf(Start start);  // nucleus:SIZE for a nucleus
const char* nameOf(Ramp ramp);
std::optional<Fill> fillNamed(const std::string& name);
std::optional<Generator> generatorNamed(const std::string& name);
// startNamed reads nucleus:SIZE with SIZE from 1 to maximumSites.
std::optional<Start> startNamed(const std::string& name);
std::optional<Ramp> rampNamed(const std::string& name);
// Every name of each choice, "bernoulli, canonical", for messages.
std::string fillNames();
std::string generatorNames();
std::string startNames();
std::string rampNames();
// The same one by one, for the option table's enumerated values (nucleus:SIZE
// for every nucleus).
std::vector<std::string> fillNameList();
std::vector<std::string> generatorNameList();
std::vector<std::string> startNameList();
std::vector<std::string> rampNameList();
