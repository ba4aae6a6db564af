// The program's global objects, constructed in this order before main runs.
// NELVAR_DENSITY and NELVAR_TRACE_ENABLED come from the build configuration.

#include "model/lattice.h"
#include "model/model_constants.h"

Lattice lattice(latticeSize, latticeSize, NELVAR_DENSITY);
MoveTally tally;
const bool trace = NELVAR_TRACE_ENABLED;
