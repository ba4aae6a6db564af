#pragma once

#include <cstdint>

#include "model/state_measures.h"

// Site values of the arrays the module returns.
inline constexpr std::uint8_t emptySite = 0;
inline constexpr std::uint8_t siteA = 1;
inline constexpr std::uint8_t siteB = 2;

// Writes `state` as one byte per site, row by row (rows x cols bytes at
// `out`): emptySite, siteA or siteB. Eight sites at a time, from the bits.
void writeSiteBytes(const OccupancyBits& state, std::uint8_t* out);
