#pragma once

#include <cstdint>
#include <string>

#include "view/recorded_run.h"

// One self-contained page that plays a run from its parameters, for tori up
// to 1024 x 1024: the lattice on a canvas fitted to the window with whole
// device pixels per site, a slider, play and pause, previous and next (also
// the arrow keys), a speed control, the net current per step per site and
// the order parameter per kept state with a marker at the current one and
// the first jam marked. Its address may end in #step=N. Nothing is fetched.
//
// The first state is stored whole, each later one as the sites that changed
// (a gap to the previous change and which of the two other codes the site
// takes, in LEB128 bytes), or whole where that is shorter; base64 either way.
std::string renderRunPage(const RecordedRun& run);

// The largest page: its states, two bits a site at most, take at most
// pageSiteStates / 4 bytes before base64, and as much memory here.
inline constexpr std::int64_t pageSiteStates = std::int64_t{1} << 27;
