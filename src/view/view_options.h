#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/program_options.h"
#include "view/recorded_run.h"

inline constexpr const char* viewProgram = "nelvar-view";

// A run from its parameters (--second and what goes with it) instead of a
// saved report.
struct RunOptions {
  RunRequest request;  // every: as given, or about a hundredth of the steps
  bool everyGiven = false;
  std::optional<std::int64_t> at;  // the state of a PNG
  std::optional<int> sitePixels;   // of a PNG
};

// The largest torus of a run from parameters, in sites: 4096 x 4096.
inline constexpr std::int64_t largestRunSites = std::int64_t{1} << 24;
// Kept states aim at this many steps between them unless --every says.
inline constexpr std::int64_t defaultKeptSteps = 100;

struct ViewOptions {
  std::optional<std::string> output;  // -o FILE; standard output when absent
  std::vector<std::string> inputs;    // "-" is standard input
  bool check = false;
  std::optional<RunOptions> run;
};

// Fills `options`, or puts the help text or the reason for refusing in `text`.
ParseOutcome parseViewOptions(int argc, const char* const* argv, ViewOptions& options,
                              std::string& text);
