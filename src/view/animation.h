#pragma once

#include <string>

#include "io/output_file.h"
#include "view/replay.h"

// The run as an animated, looping GIF: one frame per state, the lattice in
// the picture's colours under a line with the step, over a legend. Frames after the first
// carry only the sites that changed (the rest transparent), which keeps a
// 30 x 30 run far below 300 KB. False, with `error` set, when the encoder
// fails; the output is then not committed.
bool writeAnimation(const Run& run, OutputFile& out, std::string& error);

// Whether this build writes GIFs at all: giflib is optional, and where it
// was missing writeAnimation() only fails.
inline constexpr bool animationAvailable = NELVAR_HAS_GIF != 0;

// Sizes of the frames, for readers of the GIF such as the tests.
inline constexpr int animationSite = 8;  // pixels per site, the last row and column a gap
inline constexpr int animationHeader = 20;
inline constexpr int animationFooter = 16;  // the legend: a swatch and a name per kind of site
inline constexpr int animationWidth = reportSize * animationSite;
inline constexpr int animationHeight =
    animationHeader + reportSize * animationSite + animationFooter;
