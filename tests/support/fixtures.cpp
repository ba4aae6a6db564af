/*
 * Sets up lattices, seeds and settings for tests. setLattice and latticePicture work on one shared
 * lattice, so setting a picture replaces what was there before; the picture read back shows
 * species without directions.
 */
#include "support/fixtures.h"

#include "model/plane_engines.h"

#include <cctype>
#include <string_view>

#include "model/random_source.h"

namespace {
// A letter's position is cast to Direction, so the order must be that of the enum.
constexpr std::string_view directionLetters = "NESO";
}

void setLattice(const std::vector<std::string>& picture) {
  const int rows = static_cast<int>(picture.size());
  const int cols = static_cast<int>(picture.front().size());
  // Density 0 gives empty sites to draw on. The width comes from the first row, so picture must
  // have one, and later rows must be at least as long.
  lattice = Lattice(rows, cols, 0.0, 0);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const char c = picture[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      if (c == '.') continue;
      // Upper case is A and lower case B: 'e' becomes a B with direction 1.
      const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const Species species = c == upper ? speciesA : speciesB;
      lattice.at(i, j) =
          Cell::particle(species, static_cast<Direction>(directionLetters.find(upper)));
    }
  }
}

std::vector<std::string> latticePicture() {
  std::vector<std::string> picture;
  for (int i = 0; i < lattice.rowCount(); ++i) {
    std::string row;
    for (int j = 0; j < lattice.colCount(); ++j) {
      const Cell& cell = lattice.at(i, j);
      row += !cell.isOccupied() ? '.' : (cell.species() == speciesA ? 'A' : 'B');
    }
    picture.push_back(row);
  }
  return picture;
}

std::uint32_t seedGivingDraw(std::uint32_t r) {
  // Invert s' = s * a + c modulo 2^32; a is odd, so Newton's iteration finds its inverse.
  constexpr std::uint32_t a = generatorMultiplier;
  // For odd a, a * a is 1 modulo 8, so this start is right in 3 bits; the rounds double that to 6,
  // 12, 24 and 48, past the 32 needed.
  std::uint32_t inverse = a;
  for (int k = 0; k < 5; ++k) inverse *= 2u - a * inverse;
  // One step from this seed gives r << drawShift, so r must fit in the bits that the shift leaves.
  return ((r << drawShift) - generatorIncrement) * inverse;
}

std::vector<PlaneEngine> enginesHere() {
  std::vector<PlaneEngine> engines;
  for (const PlaneEngine engine : compiledPlaneEngines()) {
    if (planeEngineRunsHere(engine)) engines.push_back(engine);
  }
  return engines;
}

RunSettings settingsOf(int rows, int cols, double density, std::uint32_t seed, Generator generator,
                       Fill fill, Start start) {
  RunSettings settings;
  settings.rows = rows;
  settings.cols = cols;
  settings.density = density;
  settings.seed = seed;
  settings.generator = generator;
  settings.fill = fill;
  settings.start = start;
  return settings;
}
