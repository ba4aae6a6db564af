#pragma once

#include <cstdint>

#include "model/state_measures.h"
#include "view/recorded_run.h"

// Site values of the arrays the module returns.
inline constexpr std::uint8_t emptySite = 0;
inline constexpr std::uint8_t siteA = 1;
inline constexpr std::uint8_t siteB = 2;

// Writes `state` as one byte per site, row by row (rows x cols bytes at
// `out`): emptySite, siteA or siteB. Eight sites at a time, from the bits.
void writeSiteBytes(const OccupancyBits& state, std::uint8_t* out);

// The other way: `count` sites of bytes as the view's two bits a site, and
// rows x cols of them as the bits of occupancy.
PackedState packedStateOf(const std::uint8_t* sites, std::int64_t count);
OccupancyBits occupancyOf(const std::uint8_t* sites, int rows, int cols);
