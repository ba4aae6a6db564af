#pragma once

#include <cstdint>
#include <string>

// Every colour of the tools' pictures, the SVG and HTML ones and the GIF's
// colour map alike, so that a species looks the same wherever it is drawn.
namespace chart {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  std::string hex() const;  // "#rrggbb"
  // "#rgb" where each channel's two digits are alike, else as hex(): the
  // form the pictures have always written for their greys.
  std::string shortHex() const;
};

// The species and the empty site.
inline constexpr Rgb colourA{0x1f, 0x5f, 0xbf};
inline constexpr Rgb colourB{0xd2, 0x45, 0x2d};
inline constexpr Rgb colourEmpty{0xee, 0xee, 0xee};
inline constexpr Rgb colourEmptyOutline{0xbb, 0xbb, 0xbb};

// Text, paper and the frame of a chart.
inline constexpr Rgb colourInk{0x11, 0x11, 0x11};
inline constexpr Rgb colourPaper{0xff, 0xff, 0xff};
inline constexpr Rgb colourTick{0x33, 0x33, 0x33};
inline constexpr Rgb colourAxis{0x44, 0x44, 0x44};
inline constexpr Rgb colourGrid{0xe4, 0xe4, 0xe4};
inline constexpr Rgb colourPanel{0xf6, 0xf6, 0xf6};

// Lines of charts: one run, each of several, and the other measures.
inline constexpr Rgb colourRun{0x22, 0x22, 0x22};
inline constexpr Rgb colourFaint{0x88, 0x88, 0x88};
inline constexpr Rgb colourInitial{0x55, 0x55, 0x55};
inline constexpr Rgb colourFavoured{0x2a, 0x8a, 0x3e};
inline constexpr Rgb colourUnfavoured{0x9a, 0x5f, 0xc2};
inline constexpr Rgb colourFinal{0xc0, 0x7a, 0x00};

// Lines told apart by colour alone, as the scan's densities: the colours
// above, the species' first and last so that neighbours differ most.
inline constexpr Rgb seriesColours[] = {colourA, colourFavoured, colourFinal, colourUnfavoured,
                                        colourB};

// An ordered scale, for values such as torus sizes that are compared along
// one axis: t = 0 dark violet through blue and green to t = 1 olive green,
// each step apart in lightness so that neighbours read apart on white.
Rgb scaleColour(double t);

}  // namespace chart
