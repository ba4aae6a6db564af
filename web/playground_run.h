#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/value_lists.h"
#include "model/run_definition.h"

// The run a playground address names
// (#second=S&density=D&bias=B&size=RxC&fill=F&generator=G&start=NAME&step=N),
// its keys those of the run's field table (io/run_fields.h) and "step", read
// by the tools' own value readers, so that the page refuses what nelvar-scan
// and nelvar-view refuse, in their words and within their bounds.

// The playground draws every site on a canvas: a side beyond this is refused
// although the tools take it.
inline constexpr int playgroundMaxSide = 512;

struct PlaygroundRun {
  RunDefinition definition;  // of the fields the address has; the defaults elsewhere
  std::int64_t step = 0;     // the state to open at
};

// The address's keys, in the table's order: "second, density, bias, size,
// fill, generator, start, step".
std::string playgroundKeys();
std::vector<std::string> playgroundKeyList();

// The run of an address (with or without its '#'), decoded as a browser
// decodes a query; a field not given keeps its default. Nothing, with one
// line in `error`, for an unknown (with the closest key) or repeated field, a
// value a tool refuses or a start that does not fit the torus.
std::optional<PlaygroundRun> playgroundRunOf(std::string_view address, std::string& error);

// The run's fields as the page shows them, one line each: second, density,
// bias, rows, cols, step, the seed that nelvar takes from the second, then
// fill, generator and start by their names.
std::string describedForPage(const PlaygroundRun& run);
