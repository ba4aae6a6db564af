#pragma once

#include <string>

#include "view/recorded_run.h"
#include "view/replay.h"
#include "view/report.h"

// One self-contained HTML page that plays a run: the lattice at each of its
// 101 states, play and pause, a step slider, previous and next (also the
// arrow keys), a speed control, the net current per step with a marker at
// the current step, the step's departures and the species counts. Its
// address may end in #step=N to open at state N. Nothing is fetched: style
// and script are inline and its content policy forbids every request.
std::string renderPage(const Report& report, const Run& run);

// A report's state packed two bits a site (0 empty, 1 A, 2 B), four sites a
// byte, row-major, as a run from its parameters keeps its states.
PackedState packedState(const LatticeRows& rows);
