// The globals the model reaches; each test replaces `lattice` with its own.
#include "lattice.h"

Lattice lattice(1, 1, 0.0, 0);
MoveTally tally;
const bool trace = false;
