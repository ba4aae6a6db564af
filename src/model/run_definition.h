#pragma once

#include <cstdint>
#include <optional>

#include "model/model_constants.h"
#include "model/run_settings.h"
#include "model/run_window.h"

// The defaults of a run, each written once: the tools' options, Python's
// keywords and the playground's address all take them from here, through
// the field tables (io/run_fields.h). The report's own constants
// (model_constants.h) are nelvar's, and these follow them.
inline constexpr int defaultSide = latticeSize;
inline constexpr int defaultSteps = stepCount;
inline constexpr int defaultWarmup = 0;
inline constexpr double defaultBias = bias;
// nelvar-scan's densities unless told: across the whole range.
inline constexpr const char* defaultDensityList = "0.05:0.95:0.05";
// The clock second of the golden reports: nelvar-scan's first second and
// the playground's unless told.
inline constexpr std::int64_t defaultSecond = 1700000000;

// The values that define one run, whichever front end reads them (options,
// keywords, an address): the same RunDefinition is the same run everywhere.
struct RunDefinition {
  int rows = defaultSide;
  int cols = defaultSide;
  double density = defaultDensity;
  double bias = defaultBias;
  RunWindow window = RunWindow::ofSteps(defaultSteps);
  // The order parameter sampled after every k-th step; none: by the size.
  std::optional<int> sampleEvery;
  Fill fill = defaultFill;
  Start start = defaultStart;
  Generator generator = defaultGenerator;
  Ramp ramp = defaultRamp;
  std::int64_t second = defaultSecond;

  // What the lattice is built from.
  RunSettings settings() const {
    RunSettings s;
    s.rows = rows;
    s.cols = cols;
    s.density = density;
    s.bias = bias;
    s.seed = seedOfSecond(second);
    s.fill = fill;
    s.generator = generator;
    s.start = start;
    return s;
  }
};
