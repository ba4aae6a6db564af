/*
 * Formats colours as hex text, in the short form only where no digit would be lost, and blends
 * neighbouring stops linearly into an ordered scale.
 */
#include "chart/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace chart {

std::string Rgb::hex() const {
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", red, green, blue);
  return out;
}

std::string Rgb::shortHex() const {
  // 0xbb has two equal digits and passes; 0x2a does not.
  const auto doubled = [](std::uint8_t channel) { return channel >> 4 == (channel & 15); };
  if (!doubled(red) || !doubled(green) || !doubled(blue)) return hex();
  char out[5];
  std::snprintf(out, sizeof out, "#%x%x%x", red & 15, green & 15, blue & 15);
  return out;
}

}  // namespace chart

namespace chart {

Rgb scaleColour(double t) {
  // Stops of viridis up to 0.85, past which it grows too light for white paper.
  static constexpr Rgb stops[] = {{0x44, 0x01, 0x54},
                                  {0x3b, 0x52, 0x8b},
                                  {0x21, 0x91, 0x8c},
                                  {0x3f, 0xbc, 0x73},
                                  {0x8f, 0xb8, 0x2a}};
  constexpr int last = static_cast<int>(std::size(stops)) - 1;
  const double at = std::clamp(t, 0.0, 1.0) * last;
  // At t = 1, at is 4 and would start a segment beyond the last stop; held at 3, with f = 1, it
  // yields the last stop itself.
  const int k = std::min(static_cast<int>(at), last - 1);
  const double f = at - k;
  const auto mix = [f](std::uint8_t a, std::uint8_t b) {
    // For t = 0.125 red lies halfway from 68 to 59: 63.5, rounded to 64.
    return static_cast<std::uint8_t>(std::lround(a + f * (b - a)));
  };
  return {mix(stops[k].red, stops[k + 1].red), mix(stops[k].green, stops[k + 1].green),
          mix(stops[k].blue, stops[k + 1].blue)};
}

}  // namespace chart
