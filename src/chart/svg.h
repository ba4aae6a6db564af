#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart/palette.h"

// The SVG drawing that the tools' pictures share, so that they speak one
// visual language: the colours of the species, text, axes and ticks, line
// charts with legends, and lattices as squares.
namespace chart {

// A coordinate or value with at most one decimal, "-0" written as "0".
std::string number(double value);
// Text made safe for XML content and attribute values: markup characters
// escaped, control characters and bytes that are not UTF-8 replaced by U+FFFD.
std::string escaped(std::string_view text);

// The stroke attribute of a line in `colour`, as `stroke="#rgb"`.
std::string stroke(const Rgb& colour);

std::string text(double x, double y, std::string_view content, std::string_view attributes = "");
std::string line(double x1, double y1, double x2, double y2, std::string_view attributes);

// The classes the drawing uses (.A, .B, .title, .tick, .label, .grid, .axis),
// for a <style> element; the page of nelvar-view styles its chart with them too.
std::string styleRules();
// The opening of a picture: XML declaration, <svg> with its size, the style
// and a white background. Close it with documentEnd().
std::string documentStart(int width, int height);
std::string documentEnd();

// A tick step of 1, 2 or 5 times a power of ten giving about five ticks.
double tickStep(double span);

// A tick label with as many decimals as the tick step needs, "-0" as "0".
std::string tickLabel(double value, double step);

struct Point {
  double x = 0;
  double y = 0;
};

// How an axis maps values: in proportion, or by their logarithm for values
// that span decades (positive values only).
enum class Scale { linear, logarithmic };

// The frame of a chart: axes, grid, ticks and labels fitted to the ranges
// given, and the mapping of values onto the page. A linear vertical range
// always takes in 0, so that charts of runs of different sizes compare at a
// glance; a logarithmic one spans whole decades, ticked at powers of ten.
class Plot {
 public:
  Plot(double left, double top, double width, double height)
      : left_(left), top_(top), width_(width), height_(height) {}

  // Ticks on x fall on multiples of about a fifth of the range, unless
  // tickXFrom sets them after the fit.
  void fit(double xLow, double xHigh, double yLow, double yHigh);
  // The same with either axis logarithmic; its range's ends must be positive.
  void fit(double xLow, double xHigh, double yLow, double yHigh, Scale xScale, Scale yScale);
  void tickXFrom(double first, double step);
  // A linear y axis over [yLow, yHigh] on whole ticks, without the 0 that
  // fit() keeps in view: for values that differ little but matter.
  void zoomY(double yLow, double yHigh);

  double x(double value) const { return xAt(unit(value, xScale_)); }
  double y(double value) const { return yAt(unit(value, yScale_)); }
  double left() const { return left_; }
  double right() const { return left_ + width_; }
  double top() const { return top_; }
  double bottom() const { return top_ + height_; }

  std::string axes(const std::string& title, const std::string& xLabel,
                   const std::string& yLabel) const;
  // Points in plot values; an empty id is left out.
  std::string polyline(const std::vector<Point>& points, const std::string& style,
                       const std::string& id) const;

 private:
  // Positions along an axis are kept in its units: the value, or its
  // logarithm on a logarithmic axis.
  static double unit(double value, Scale scale);
  double xAt(double unit) const { return left_ + (unit - xLow_) / (xHigh_ - xLow_) * width_; }
  double yAt(double unit) const {
    return top_ + height_ - (unit - yLow_) / (yHigh_ - yLow_) * height_;
  }
  static std::string label(double unit, double step, Scale scale);

  double left_ = 0;
  double top_ = 0;
  double width_ = 0;
  double height_ = 0;
  double xLow_ = 0;
  double xHigh_ = 1;
  double xFirstTick_ = 0;
  double xStep_ = 0.2;
  double yLow_ = 0;
  double yHigh_ = 1;
  double yStep_ = 0.2;
  Scale xScale_ = Scale::linear;
  Scale yScale_ = Scale::linear;
};

struct Series {
  std::vector<double> values;
  std::string style;  // stroke attributes
  std::string id;
};

// A line chart of series against their indices from firstX, on a Plot whose
// vertical range takes in 0 and 1.
class LineChart {
 public:
  LineChart(double left, double top, double width, double height)
      : plot_(left, top, width, height) {}

  std::string render(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                     double firstX, const std::vector<Series>& series, double xTickStep);
  // A legend entry above the chart, at the right of its title.
  std::string legend(int row, const std::string& style, const std::string& label) const;

  // Horizontal position of x and vertical position of y, valid after render().
  double xAt(double x) const { return plot_.x(x); }
  double yAt(double y) const { return plot_.y(y); }
  double top() const { return plot_.top(); }
  double bottom() const { return plot_.bottom(); }

 private:
  Plot plot_;
};

// A lattice as squares of `site` pixels on the empty colour, one string per
// row of 'A', 'B' or ' ', row 0 at the top; squares carry the class A or B.
std::string latticeSquares(const std::vector<std::string>& rows, double left, double top,
                           double site);

}  // namespace chart
