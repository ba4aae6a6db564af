#pragma once

#include <algorithm>
#include <string>

#include "io/output_file.h"
#include "view/recorded_run.h"
#include "view/replay.h"

// The run as an animated, looping GIF: one frame per state, the lattice in
// the picture's colours under a line with the step, over a legend. Frames after the first
// carry only the sites that changed (the rest transparent), which keeps a
// 30 x 30 run far below 300 KB. False, with `error` set, when the encoder
// fails; the output is then not committed.
bool writeAnimation(const Run& run, OutputFile& out, std::string& error);

// A run from its parameters as an animated GIF, one frame per state kept.
bool writeRunAnimation(const RecordedRun& run, OutputFile& out, std::string& error);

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

// The frames of a run from its parameters: square sites of `site` pixels,
// as many as keep the whole frame within 600 pixels a side (one pixel where
// even that is too many), under the step and over the legend.
struct RunAnimationShape {
  int site = 1;
  int width = 0;
  int height = 0;

  static constexpr int longestSide = 600;
  static constexpr int narrowest = 224;  // room for the step line and the legend

  static RunAnimationShape of(int rows, int cols) {
    RunAnimationShape shape;
    const int bands = animationHeader + animationFooter;
    const int byCols = longestSide / cols;
    const int byRows = (longestSide - bands) / rows;
    shape.site = std::max(1, std::min(byCols, byRows));
    shape.width = std::max(narrowest, cols * shape.site);
    shape.height = bands + rows * shape.site;
    return shape;
  }
};
