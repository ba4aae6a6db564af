#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/value_lists.h"
#include "model/run_settings.h"

// The run a playground address names
// (#second=S&density=D&bias=B&size=RxC&fill=F&generator=G&start=NAME&step=N),
// read by the tools' own value readers, so that the page refuses what
// nelvar-scan and nelvar-view refuse, in their words and within their bounds.

// The playground draws every site on a canvas: a side beyond this is refused
// although the tools take it.
inline constexpr int playgroundMaxSide = 512;

struct PlaygroundRun {
  std::int64_t second = 1700000000;
  double density = 0.5;
  double bias = 0.9;
  TorusSize size{30, 30};
  Fill fill = Fill::bernoulli;
  Generator generator = Generator::lcg;
  Start start = Start::random;
  std::int64_t step = 0;  // the state to open at

  // The run's settings, seeded as nelvar seeds itself from the second.
  RunSettings settings() const;
};

// The run of an address (with or without its '#'), decoded as a browser
// decodes a query; a field not given keeps its default. Nothing, with one
// line in `error`, for an unknown or repeated field or a value a tool refuses.
std::optional<PlaygroundRun> playgroundRunOf(std::string_view address, std::string& error);

// The run's fields as the page shows them, one line each: second, density,
// bias, rows, cols, step, the seed that nelvar takes from the second, then
// fill, generator and start by their names.
std::string describedForPage(const PlaygroundRun& run);
