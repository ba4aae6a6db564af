/*
 * Builds SVG pictures as strings: numbers and text are turned into markup, data limits into axes
 * with round ticks, and series or lattice rows into lines and squares. A Plot holds the limits and
 * tick steps. The fit methods set them, zoomY and tickXFrom may then adjust them, and axes and
 * polyline read them, so fitting comes first. LineChart runs that sequence for its series. The
 * pieces are fragments that belong between documentStart and documentEnd.
 */
#include "chart/svg.h"

#include "chart/chart_assets.h"
#include "io/template_fill.h"
#include "io/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace chart {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string number(double value) {
  char out[32];
  std::snprintf(out, sizeof out, "%.1f", value);
  std::string result = out;
  if (result.size() > 2 && result.compare(result.size() - 2, 2, ".0") == 0)
    result.resize(result.size() - 2);
  return result == "-0" ? "0" : result;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const std::size_t length = utf8SequenceLength(text, at);
    // Control characters, tab and line breaks among them, are replaced as well as bytes that start
    // no sequence. Only one byte is passed over, so the text after a bad byte is still read.
    if (length == 0 || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      out += replacement;
      ++at;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        // With the double quote escaped, the result also fits inside a double-quoted attribute, as
        // polyline uses it for the id.
        out += "&quot;";
        break;
      default:
        out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string stroke(const Rgb& colour) { return "stroke=\"" + colour.shortHex() + "\""; }

// The content is escaped here, but the attributes go in as they are and must already be valid
// markup.
std::string text(double x, double y, std::string_view content, std::string_view attributes) {
  std::string out = "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\"";
  if (!attributes.empty()) out += " " + std::string(attributes);
  return out + ">" + escaped(content) + "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, std::string_view attributes) {
  return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
         "\" y2=\"" + number(y2) + "\" " + std::string(attributes) + "/>\n";
}

std::string styleRules() {
  // One line, as the pictures have always held it: the file's line end goes.
  std::string_view rules = svgCss;
  while (!rules.empty() && (rules.back() == '\n' || rules.back() == '\r')) rules.remove_suffix(1);
  return filledTemplate(rules, {{"COLOUR_A", colourA.hex()},
                                {"COLOUR_B", colourB.hex()},
                                {"TICK", colourTick.shortHex()},
                                {"INK", colourInk.shortHex()},
                                {"GRID", colourGrid.hex()},
                                {"AXIS", colourAxis.shortHex()}});
}

std::string documentStart(int width, int height) {
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  // The viewBox has the size of the picture, so one unit of the coordinates used here is one pixel
  // at natural size.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n<style>" + styleRules() +
         "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

std::string documentEnd() { return "</svg>\n"; }

// The smallest of 1, 2, 5 or 10 times a power of ten that cuts the span into at most five steps. A
// span of 7 gives raw 1.4 and step 2; a span of 30 gives raw 6, above 5, and so step 10. The span
// must be above zero for the logarithm.
double tickStep(double span) {
  const double raw = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10 * power;
}

std::string tickLabel(double value, double step) {
  // As many decimals as the step needs: 0.05 has a logarithm of about -1.3, floored to -2, so two
  // decimals; 20 gives none. The 1e-9 keeps a step such as 0.001 from gaining a decimal when its
  // logarithm falls just below a whole number.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  char out[32];
  std::snprintf(out, sizeof out, "%.*f", decimals, value);
  const std::string label = out;
  // A label made only of zeros, a sign and a point, such as "-0.0", is written as "0".
  return label.find_first_not_of("-0.") == std::string::npos ? "0" : label;
}

void Plot::fit(double xLow, double xHigh, double yLow, double yHigh) {
  xLow_ = xLow;
  // An empty range is widened by 1, since tickStep needs a span above zero.
  xHigh_ = xHigh > xLow ? xHigh : xLow + 1;
  xStep_ = tickStep(xHigh_ - xLow_);
  // The x limits stay as given, and the first tick is the first multiple of the step inside them.
  // The 1e-9 keeps a limit that is itself a tick, but for rounding.
  xFirstTick_ = std::ceil(xLow_ / xStep_ - 1e-9) * xStep_;
  yLow = std::min(0.0, yLow);
  yHigh = std::max(0.0, yHigh);
  if (!(yHigh - yLow > 1e-12)) yHigh = yLow + 1;
  yStep_ = tickStep(yHigh - yLow);
  // The y limits move outwards to whole steps, with zero always inside: -0.3 to 7 gets step 2 and
  // becomes -2 to 8.
  yLow_ = std::floor(yLow / yStep_ + 1e-9) * yStep_;
  yHigh_ = std::ceil(yHigh / yStep_ - 1e-9) * yStep_;
}

void Plot::zoomY(double yLow, double yHigh) {
  if (!(yHigh - yLow > 1e-12)) return;
  yStep_ = tickStep(yHigh - yLow);
  yLow_ = std::floor(yLow / yStep_ + 1e-9) * yStep_;
  yHigh_ = std::ceil(yHigh / yStep_ - 1e-9) * yStep_;
}

namespace {

// Whole decades around [low, high] (values > 0), ticked every decade or,
// over more than six, every few, the top on a tick.
void decades(double low, double high, double& from, double& to, double& step) {
  // The results are exponents, not values. For 3 to 2000000 they are first 0 and 7, the step is 2,
  // and the top moves up to 8.
  from = std::floor(std::log10(low) + 1e-9);
  to = std::ceil(std::log10(high) - 1e-9);
  if (to <= from) to = from + 1;
  step = std::ceil((to - from) / 6);
  to = from + step * std::ceil((to - from) / step);
}

// "10" and the exponent in superscript digits.
std::string powerOfTen(int exponent) {
  static const char* const digits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                       "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string text = "10";
  if (exponent < 0) text += "\u207b";
  const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
  for (const char d : magnitude) text += digits[d - '0'];
  return text;
}

}  // namespace

void Plot::fit(double xLow, double xHigh, double yLow, double yHigh, Scale xScale, Scale yScale) {
  // A logarithmic axis gets 0 to 1 here only as a filler; decades must run afterwards, because
  // this call writes the same limits and steps.
  fit(xScale == Scale::linear ? xLow : 0, xScale == Scale::linear ? xHigh : 1,
      yScale == Scale::linear ? yLow : 0, yScale == Scale::linear ? yHigh : 1);
  xScale_ = xScale;
  yScale_ = yScale;
  if (xScale == Scale::logarithmic) {
    decades(xLow, xHigh, xLow_, xHigh_, xStep_);
    xFirstTick_ = xLow_;
  }
  if (yScale == Scale::logarithmic) decades(yLow, yHigh, yLow_, yHigh_, yStep_);
}

double Plot::unit(double value, Scale scale) {
  return scale == Scale::linear ? value : std::log10(value);
}

std::string Plot::label(double unit, double step, Scale scale) {
  if (scale == Scale::linear) return tickLabel(unit, step);
  // On a logarithmic axis the unit is the exponent itself, rounded to remove floating-point error.
  return powerOfTen(static_cast<int>(std::lround(unit)));
}

// Call it after fit, which sets both values itself. The step must not be zero, as axes divides by
// it.
void Plot::tickXFrom(double first, double step) {
  xFirstTick_ = first;
  xStep_ = step;
}

std::string Plot::axes(const std::string& title, const std::string& xLabel,
                       const std::string& yLabel) const {
  std::string svg = text(left_, top_ - 12, title, "class=\"title\"");
  // The y limits are whole steps apart, so rounding gives the exact count. Each tick is computed
  // from its index, which keeps rounding errors from adding up.
  const auto yTicks = static_cast<int>(std::lround((yHigh_ - yLow_) / yStep_));
  for (int tick = 0; tick <= yTicks; ++tick) {
    const double v = yLow_ + tick * yStep_;
    svg += line(left_, yAt(v), right(), yAt(v), "class=\"grid\"");
    svg += text(left_ - 6, yAt(v) + 4, label(v, yStep_, yScale_),
                "class=\"tick\" text-anchor=\"end\"");
  }
  // The upper x limit need not be a tick, hence the floor: 0 to 23 with step 5 ends at 20. The
  // 1e-9 saves a last tick that falls on the limit.
  const auto xTicks = static_cast<int>(std::floor((xHigh_ - xFirstTick_) / xStep_ + 1e-9));
  for (int tick = 0; tick <= xTicks; ++tick) {
    const double v = xFirstTick_ + tick * xStep_;
    svg += line(xAt(v), bottom(), xAt(v), bottom() + 5, "class=\"axis\"");
    svg += text(xAt(v), bottom() + 18, label(v, xStep_, xScale_),
                "class=\"tick\" text-anchor=\"middle\"");
  }
  svg += "<path class=\"axis\" d=\"M" + number(left_) + " " + number(top_) + "V" +
         number(bottom()) + "H" + number(right()) + "\"/>\n";
  svg += text(left_ + width_ / 2, bottom() + 36, xLabel, "class=\"label\" text-anchor=\"middle\"");
  // The label turns about its own anchor, so this point must match the position given to text
  // below.
  const std::string middle = number(left_ - 48) + " " + number(top_ + height_ / 2);
  svg += text(left_ - 48, top_ + height_ / 2, yLabel,
              "class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 " + middle + ")\"");
  return svg;
}

std::string Plot::polyline(const std::vector<Point>& points, const std::string& style,
                           const std::string& id) const {
  std::string coordinates;
  for (const Point& p : points) {
    coordinates += (coordinates.empty() ? "" : " ") + number(x(p.x)) + "," + number(y(p.y));
  }
  return "<polyline" + (id.empty() ? "" : " id=\"" + escaped(id) + "\"") + " fill=\"none\" " +
         style + " points=\"" + coordinates + "\"/>\n";
}

std::string LineChart::render(const std::string& title, const std::string& xLabel,
                              const std::string& yLabel, double firstX,
                              const std::vector<Series>& series, double xTickStep) {
  double low = 0;
  double high = 1;
  // Starting from 1 keeps count - 1 from wrapping below zero when there are no series or only
  // empty ones.
  std::size_t count = 1;
  for (const Series& s : series) {
    count = std::max(count, s.values.size());
    for (const double v : s.values) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  // Values lie one x unit apart, so the longest series sets the range: 101 values from 0 reach
  // 100. The y range covers at least 0 to 1.
  plot_.fit(firstX, firstX + static_cast<double>(count - 1), low, high);
  plot_.tickXFrom(firstX, xTickStep);
  std::string svg = "<g class=\"chart\">\n" + plot_.axes(title, xLabel, yLabel);
  for (const Series& s : series) {
    std::vector<Point> points;
    points.reserve(s.values.size());
    for (std::size_t k = 0; k < s.values.size(); ++k) {
      points.push_back({firstX + static_cast<double>(k), s.values[k]});
    }
    svg += plot_.polyline(points, s.style, s.id);
  }
  return svg + "</g>\n";
}

std::string LineChart::legend(int row, const std::string& style, const std::string& label) const {
  // Rows start 34 above the plot and go down by 15, each at a fixed distance from the right edge.
  const double x = plot_.right() - 190;
  const double y = plot_.top() - 34 + 15 * row;
  return line(x, y, x + 22, y, style) + text(x + 28, y + 4, label, "class=\"tick\"");
}

std::string latticeSquares(const std::vector<std::string>& rows, double left, double top,
                           double site) {
  // The first row sets the width of the background, so the rows should be equally long.
  const double width = rows.empty() ? 0 : site * static_cast<double>(rows.front().size());
  const double height = site * static_cast<double>(rows.size());
  std::string svg = "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" +
                    number(width) + "\" height=\"" + number(height) + "\" fill=\"" +
                    colourEmpty.hex() + "\"/>\n";
  // One unit less than the pitch leaves a gap where the background shows between neighbours.
  const std::string side = number(site - 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      const char glyph = rows[i][j];
      // Other glyphs draw nothing and show the background as an empty site, which also keeps the
      // file small.
      if (glyph != 'A' && glyph != 'B') continue;
      svg += "<rect class=\"";
      svg += glyph;
      svg += "\" x=\"" + number(left + site * static_cast<double>(j));
      svg += "\" y=\"" + number(top + site * static_cast<double>(i));
      svg += "\" width=\"" + side;
      svg += "\" height=\"" + side;
      svg += "\"/>\n";
    }
  }
  return svg;
}

}  // namespace chart
