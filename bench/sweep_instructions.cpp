// Sweeps one torus a given number of times and nothing else, for
// callgrind: the instructions of two sweep counts differ by the sweeps
// alone, so their difference over the site-steps is the engine's cost per
// site-step, which the machine's load does not change.
//
// usage: nelvar-sweeps SIZE DENSITY lcg|counter SWEEPS   (NELVAR_ENGINE chooses)
#include <cstdlib>
#include <iostream>
#include <string>

#include "model/compact_lattice.h"
#include "model/plane_engines.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: nelvar-sweeps SIZE DENSITY lcg|counter SWEEPS\n";
    return 2;
  }
  std::string error;
  if (!usePlaneEngineOfEnvironment(error)) {
    std::cerr << "nelvar-sweeps: " << error << '\n';
    return 2;
  }
  RunSettings settings;
  settings.rows = std::atoi(argv[1]);
  settings.cols = settings.rows;
  settings.density = std::atof(argv[2]);
  settings.generator = std::string(argv[3]) == "counter" ? Generator::counter : Generator::lcg;
  settings.seed = 1700000000;
  const int sweeps = std::atoi(argv[4]);
  CompactLattice compact(settings);
  for (int k = 0; k < sweeps; ++k) compact.sweep();
  std::cout << planeEngineName(defaultPlaneEngine()) << '\n';
  return 0;
}
