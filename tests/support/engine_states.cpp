// The engine's states of one run, for the tests of pages: one line per state
// asked for, its sites row by row as 'A', 'B' or '.'.
//
// usage: engine_states ROWS COLS DENSITY BIAS SECOND STEP...  (steps in increasing order)
#include <cstdlib>
#include <iostream>
#include <string>

#include "model/compact_lattice.h"
#include "model/run_settings.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::cerr << "usage: engine_states ROWS COLS DENSITY BIAS SECOND STEP...\n";
    return 2;
  }
  RunSettings settings;
  settings.rows = std::atoi(argv[1]);
  settings.cols = std::atoi(argv[2]);
  settings.density = std::strtod(argv[3], nullptr);
  settings.bias = std::strtod(argv[4], nullptr);
  settings.seed = seedOfSecond(std::strtoll(argv[5], nullptr, 10));
  CompactLattice lattice(settings);
  long long done = 0;
  for (int k = 6; k < argc; ++k) {
    for (const long long step = std::atoll(argv[k]); done < step; ++done) lattice.sweep();
    std::string line;
    for (int i = 0; i < settings.rows; ++i) {
      for (int j = 0; j < settings.cols; ++j) {
        line += !lattice.isOccupied(i, j) ? '.' : lattice.species(i, j) == speciesA ? 'A' : 'B';
      }
    }
    std::cout << line << '\n';
  }
  return 0;
}
