#include "chart/palette.h"

#include <cstdio>

namespace chart {

std::string Rgb::hex() const {
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", red, green, blue);
  return out;
}

std::string Rgb::shortHex() const {
  const auto doubled = [](std::uint8_t channel) { return channel >> 4 == (channel & 15); };
  if (!doubled(red) || !doubled(green) || !doubled(blue)) return hex();
  char out[5];
  std::snprintf(out, sizeof out, "#%x%x%x", red & 15, green & 15, blue & 15);
  return out;
}

}  // namespace chart
