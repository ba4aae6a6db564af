#pragma once

#include <cstdint>
#include <string>

#include "io/output_file.h"
#include "view/recorded_run.h"

// One state as a PNG for figures: exactly (rows * site) x (cols * site)
// pixels, each site a square in the picture's colour of A, B or an empty
// site, nothing else (the legend belongs in the caption). False, with
// `error` set, when the encoder fails; the output is then not committed.
bool writeStillPicture(const PackedState& state, int rows, int cols, int site, OutputFile& out,
                       std::string& error);

// The same PNG as bytes in memory, for a caller that has no file.
bool stillPictureBytes(const PackedState& state, int rows, int cols, int site, std::string& png,
                       std::string& error);

// Whether this build writes PNGs at all: libpng is optional, as giflib is.
inline constexpr bool stillPictureAvailable = NELVAR_HAS_PNG != 0;

inline constexpr int defaultSitePixels = 4;
// The largest picture, in pixels: a row at a time is held, but a file much
// larger would not open in most viewers.
inline constexpr std::int64_t stillPicturePixels = std::int64_t{1} << 28;
// The longest side, in pixels: libpng's own limit on each side
// (PNG_USER_WIDTH_MAX and PNG_USER_HEIGHT_MAX by default), which its readers
// hold to as well, far inside the format's 2^31 - 1.
inline constexpr std::int64_t stillPictureSide = 1000000;
