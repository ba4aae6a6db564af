// Globals for programs that drive the model themselves, such as the tests and
// the benchmarks: they replace the placeholder lattice with their own.
#include "model/lattice.h"

Lattice lattice(1, 1, 0.0, 0);
MoveTally tally;
const bool trace = false;
