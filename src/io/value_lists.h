#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/run_settings.h"

// The values and lists the tools' options take, parsed strictly: a malformed entry is an
// error with a message naming it, never a silent default.

struct TorusSize {
  int rows = 0;
  int cols = 0;
};

// Largest number of values one list may expand to, so that a range with a
// tiny step is refused instead of exhausting memory.
inline constexpr std::size_t maximumListValues = 100000;

// "0.1,0.3:0.7:0.2,0.9": values and FROM:TO:STEP ranges, each within [0, 1].
// A range's values are rounded to the decimals its bounds and step are
// written with, so that 0.05:0.95:0.05 gives 0.15, not 0.15000000000000002,
// and a value printed in a table runs the same when passed back.
std::optional<std::vector<double>> parseProbabilityList(const std::string& text,
                                                        std::string& error);

// "100,1000:5000:1000,1000:100000:x10": whole numbers from `low` to `high`,
// and ranges that add a step or (xF) multiply by a factor up to TO.
std::optional<std::vector<std::int64_t>> parseWholeList(const std::string& text, std::int64_t low,
                                                        std::int64_t high, std::string& error);

// "30,17x23,32:256:x2": N for an N x N torus, R x C, and ranges of N as
// parseWholeList reads them, each side from 1 to maximumSide.
std::optional<std::vector<TorusSize>> parseSizeList(const std::string& text, std::string& error);

// A whole decimal number from `low` to `high`, nothing else around it, of
// any number of digits (leading zeros too).
std::optional<std::int64_t> parseWhole(const std::string& text, std::int64_t low,
                                       std::int64_t high);
// The same, with the message when it is not: "'0' is not a whole number from 1 to 100".
std::optional<std::int64_t> parseWhole(const std::string& text, std::int64_t low, std::int64_t high,
                                       std::string& error);

// "17x23": a size as the options take it and the tables write it.
std::string nameOf(const TorusSize& size);

// The shortest decimal text that reads back as exactly `value`.
std::string shortestDecimal(double value);
