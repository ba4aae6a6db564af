#pragma once

#include <cstdint>
#include <string>

#include "view/view_options.h"

// What a run from its parameters is written as.
enum class RunOutput { page, animation, still };

// The largest GIF, in pixels over all its frames: frames after the first
// carry only their changes, so it is far smaller in bytes.
inline constexpr std::int64_t animationPixels = std::int64_t{1} << 28;

// Says why a request is too large, with the --every that would fit; empty
// when it fits.
std::string tooLarge(const RunOptions& run, RunOutput kind);

// Steps the run and writes it to `output`; returns the exit status.
int playRun(const RunOptions& run, RunOutput kind, const std::string& output);
