/*
 * Turns a ScanSummary into one SVG string: a title, a row of charts for each bias, a last row that
 * overlays the biases and, when forward flux sampling was done, a further row for it. layoutOf
 * first groups the summary's phase lines into rows of curves and settles their order, labels, ids,
 * colours and axis ranges; the drawing functions only read that Layout. The layout holds pointers
 * into the summary, so the summary must outlive it. Drawing against density goes through small
 * functions that turn a point into an optional value with a bar: one pass over them finds the
 * range shared by the rows, a second draws with it. A summary without any order-parameter sample
 * gets three charts of measured quantities per row instead.
 */
#include "scan/scan_picture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "chart/palette.h"
#include "chart/svg.h"
#include "io/value_lists.h"

namespace {

constexpr double firstLeft = 80;
constexpr double chartWidth = 190;
constexpr double chartHeight = 160;
// From one chart's left edge to the next: 268 less the width of 190 leaves 78 between two frames.
constexpr double chartPitch = 268;
constexpr int chartsPerRow = 5;
constexpr double headerHeight = 92;
// A frame starts 78 below the row's top and is 160 high, so 82 remain under it; the keys written
// 52 and 66 below a frame stay inside its own row.
constexpr double rowHeight = 320;
constexpr double chartTop = 78;  // from the row's top to the charts' frames
// 80 + 5 × 268 = 1420. The fifth frame ends at 1342, which leaves the same 78 to its right as
// between charts.
const int pictureWidth = static_cast<int>(firstLeft + chartPitch * chartsPerRow);

// The points of one curve (a size, window and start at one bias), by density.
struct Curve {
  // Borrowed from the summary's list of points, sorted by density; lines are drawn in this order.
  std::vector<const PointSummary*> points;
  // Set by curvesOf for each curve it makes, which is why the code below follows it without a null
  // check.
  const PhaseLine* phase = nullptr;
  std::string colour;
  // Set when the curve's start differs from that of the scan's first curve. It is more than a
  // style: the onset chart and followed() use it to leave such curves out.
  bool dashed = false;
  std::string label;
  // Row and place within the row, as in "1-0". The charts append it to a prefix of their own to
  // form the ids of their SVG elements.
  std::string id;
};

struct Row {
  double bias = 0;
  std::vector<Curve> curves;
};

// Everything the charts share: the rows, and the ranges every chart of a
// kind uses, so that sizes and biases compare at a glance.
struct Layout {
  std::vector<Row> rows;
  double densityLow = 0;
  double densityHigh = 1;
  // Starts at 1, so the time axis of the survival charts has a width however short the runs are.
  double longestRun = 1;
  // The window and start of the scan's first curve, which the charts of
  // the last row follow.
  PointKey first;
};

// The side of a square with as many sites: 64 by 256 and 128 by 128 both give 128, and so share a
// colour. The cast comes before the product, so the multiplication is done in double and large
// sizes do not overflow an integer.
double lengthOf(const PointKey& key) { return std::sqrt(static_cast<double>(key.rows) * key.cols); }

std::string sizeName(const PointKey& key) {
  return std::to_string(key.rows) + " \u00d7 " + std::to_string(key.cols);
}

// The leading space lets the result be appended directly to other attributes; a solid line adds
// nothing.
std::string dash(bool dashed) { return dashed ? " stroke-dasharray=\"4 3\"" : ""; }

// Labels name a curve's window and start only when the scan has several.
std::string curveLabel(const PointKey& key, bool windows, bool starts) {
  // With several windows, a warm-up of 900 and 100 measured steps on 128 by 128 read "128 × 128,
  // 900 + 100 steps". An empty branch name stands for the random start and is spelled out.
  std::string label = sizeName(key);
  if (windows) {
    label += ", " + std::to_string(key.warmup) + " + " + std::to_string(key.measure) + " steps";
  }
  if (starts) label += ", " + (key.branch().empty() ? std::string("start random") : key.branch());
  return label;
}

// Collects the points that belong to one phase line. The result holds exactly one curve, even when
// no point matches, and points into both arguments, so neither may be a temporary.
std::vector<Curve> curvesOf(const ScanSummary& summary, const PhaseLine& phase) {
  Curve curve;
  curve.phase = &phase;
  for (const PointSummary& point : summary.points()) {
    if (point.key.sameCurve(phase.key)) curve.points.push_back(&point);
  }
  // The polylines join points in stored order, so unsorted densities would draw a zigzag. The
  // stable sort keeps the summary's order between equal densities.
  std::stable_sort(
      curve.points.begin(), curve.points.end(),
      [](const PointSummary* a, const PointSummary* b) { return a->key.density < b->key.density; });
  return {curve};
}

// The colour of a size: its rank among the scan's lengths on the scale.
void colourCurves(Layout& layout) {
  // Colours go by rank and not by length, so sizes that lie close together still get distinct
  // shades. Lengths 32, 64 and 256 give t = 0, 0.5 and 1; a single length gets 0.35.
  std::vector<double> lengths;
  for (const Row& row : layout.rows) {
    for (const Curve& c : row.curves) lengths.push_back(lengthOf(c.phase->key));
  }
  std::sort(lengths.begin(), lengths.end());
  // unique drops neighbouring duplicates only, and lower_bound below needs sorted input, so the
  // sort has to come first.
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  for (Row& row : layout.rows) {
    for (Curve& c : row.curves) {
      // Exact comparison of doubles works here because both sides come from lengthOf on the same
      // key, so the search lands on the curve's own length.
      const auto rank = std::lower_bound(lengths.begin(), lengths.end(), lengthOf(c.phase->key)) -
                        lengths.begin();
      const double t = lengths.size() > 1
                           ? static_cast<double>(rank) / static_cast<double>(lengths.size() - 1)
                           : 0.35;
      c.colour = scanSizeColour(t);
    }
  }
}

// Needs at least one phase line, since it reads front(); renderScanPicture handles the empty
// summary before calling. It works in two passes: the first fills the rows and learns whether
// windows and starts vary, the second orders the curves and names them.
Layout layoutOf(const ScanSummary& summary) {
  Layout layout;
  bool windows = false;
  bool starts = false;
  const PointKey& first = summary.phases().front().key;
  layout.first = first;
  for (const PhaseLine& phase : summary.phases()) {
    windows = windows || phase.key.warmup != first.warmup || phase.key.measure != first.measure;
    starts = starts || phase.key.branch() != first.branch();
    // Rows are matched by exact equality of the bias and appear in the order in which the phase
    // lines first mention each bias.
    const auto row = std::find_if(layout.rows.begin(), layout.rows.end(),
                                  [&](const Row& r) { return r.bias == phase.key.bias; });
    // The reference is good for this round of the loop alone: a later emplace_back may move the
    // rows elsewhere.
    Row& into = row != layout.rows.end() ? *row : layout.rows.emplace_back(Row{phase.key.bias, {}});
    for (Curve& c : curvesOf(summary, phase)) into.curves.push_back(std::move(c));
  }
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    std::vector<Curve>& curves = layout.rows[r].curves;
    // Smaller sizes come first in the legend. Sorting must precede the numbering below, because
    // the id is the place in the sorted list.
    std::stable_sort(curves.begin(), curves.end(), [](const Curve& a, const Curve& b) {
      return lengthOf(a.phase->key) < lengthOf(b.phase->key);
    });
    for (std::size_t c = 0; c < curves.size(); ++c) {
      const PointKey& key = curves[c].phase->key;
      // The two flags are complete only after all phase lines were seen, which is why labels are
      // not written in the first loop.
      curves[c].label = curveLabel(key, windows, starts);
      curves[c].dashed = key.branch() != first.branch();
      curves[c].id = std::to_string(r) + "-" + std::to_string(c);
    }
  }
  // Ranks depend on the lengths of all rows together, so colours can be given only once the rows
  // are filled; a size then has the same colour at each bias.
  colourCurves(layout);
  // Both limits start beyond the far end of the range 0 to 1, so the first point replaces them
  // both.
  layout.densityLow = 2;
  layout.densityHigh = -1;
  for (const PointSummary& p : summary.points()) {
    layout.densityLow = std::min(layout.densityLow, p.key.density);
    layout.densityHigh = std::max(layout.densityHigh, p.key.density);
    layout.longestRun =
        std::max(layout.longestRun, static_cast<double>(p.key.warmup + p.key.measure));
  }
  // One density alone would give an axis without width. It is widened by 0.05 each way but kept
  // within 0 to 1: 0.4 becomes 0.35 to 0.45, and 0.98 becomes 0.93 to 1.
  if (layout.densityHigh - layout.densityLow < 1e-9) {
    layout.densityLow = std::max(0.0, layout.densityLow - 0.05);
    layout.densityHigh = std::min(1.0, layout.densityHigh + 0.05);
  }
  return layout;
}

// Markers: a dot for a value of all runs or of the free ones, an open square
// for the jammed ones, a bar for an interval.
std::string dot(const chart::Plot& plot, chart::Point p, const std::string& colour) {
  // Takes the point in the chart's data units; the plot converts it to picture coordinates. The
  // radius is in picture units and so does not follow the axes.
  return "<circle cx=\"" + chart::number(plot.x(p.x)) + "\" cy=\"" + chart::number(plot.y(p.y)) +
         "\" r=\"2.6\" fill=\"" + colour + "\"/>\n";
}

std::string square(const chart::Plot& plot, chart::Point p, const std::string& colour) {
  // Shifted by half the side of 5.6, so that the square is centred on the value. Its white fill
  // covers what lies beneath, so it has to be drawn after the curve's line.
  return "<rect x=\"" + chart::number(plot.x(p.x) - 2.8) + "\" y=\"" +
         chart::number(plot.y(p.y) - 2.8) +
         "\" width=\"5.6\" height=\"5.6\" fill=\"white\" stroke=\"" + colour +
         "\" stroke-width=\"1.3\"/>\n";
}

std::string bar(const chart::Plot& plot, double x, double low, double high,
                const std::string& colour) {
  // Written as a negation so that a NaN bound draws nothing either. An interval of no width gives
  // no bar, which the measures without an error rely on.
  if (!(high > low)) return "";
  const double px = plot.x(x);
  const std::string stroke = "stroke=\"" + colour + "\" stroke-width=\"1\"";
  return chart::line(px, plot.y(low), px, plot.y(high), stroke) +
         chart::line(px - 2.5, plot.y(low), px + 2.5, plot.y(low), stroke) +
         chart::line(px - 2.5, plot.y(high), px + 2.5, plot.y(high), stroke);
}

// The dash is a separate argument because some callers force it, for jammed runs or sampled rates,
// whatever the curve's own flag says.
std::string lineStyle(const Curve& curve, bool dashed) {
  return "stroke=\"" + curve.colour + "\" stroke-width=\"1.3\"" + dash(dashed);
}

// One value of a point with its bar, or nothing where the point has none.
struct Value {
  // The ends of the bar are positions on the axis, not distances from y, so a bar may reach
  // further on one side than on the other.
  double y = 0;
  double low = 0;
  double high = 0;
};
using Measure = std::function<std::optional<Value>(const PointSummary&)>;

// Columns count from 0: column 4, the last of a row, starts at 80 + 4 × 268 = 1152.
double chartLeft(int k) { return firstLeft + chartPitch * k; }

// Every curve's values against the density: a line through them, bars and
// markers (squares when `squares`).
std::string curvesAgainstDensity(const chart::Plot& plot, const std::vector<Curve>& curves,
                                 const Measure& measure, bool squares, const std::string& id) {
  std::string svg;
  for (const Curve& curve : curves) {
    std::vector<chart::Point> line;
    // Markers and bars are gathered apart and added after the line, so that they lie on top of it.
    std::string marks;
    for (const PointSummary* p : curve.points) {
      const std::optional<Value> v = measure(*p);
      // A point without a value is left out of the line, which then runs straight from its left
      // neighbour to its right one.
      if (!v) continue;
      line.push_back({p->key.density, v->y});
      marks += bar(plot, p->key.density, v->low, v->high, curve.colour);
      marks +=
          squares ? square(plot, line.back(), curve.colour) : dot(plot, line.back(), curve.colour);
    }
    // A curve without values adds no text at all. Callers depend on this: an empty result means
    // that nothing was drawn, and emptyNote then puts a sentence in the chart.
    if (line.empty()) continue;
    // Squares stand for the jammed branch, whose line is dashed even when the curve itself is not.
    svg += plot.polyline(line, lineStyle(curve, curve.dashed || squares), id + "-" + curve.id);
    svg += marks;
  }
  return svg;
}

// The vertical range that takes in every curve's values and bars.
std::pair<double, double> rangeOf(const std::vector<Curve>& curves,
                                  const std::vector<Measure>& measures) {
  // Both limits start at 0, so the range takes in 0: values between 0.2 and 0.5 give 0 to 0.5, and
  // negative currents push the lower limit down.
  double low = 0;
  double high = 0;
  for (const Curve& curve : curves) {
    for (const PointSummary* p : curve.points) {
      for (const Measure& measure : measures) {
        if (const std::optional<Value> v = measure(*p)) {
          // The value is compared along with its bar, so a value lying outside its own interval
          // still falls within the range.
          low = std::min({low, v->y, v->low});
          high = std::max({high, v->y, v->high});
        }
      }
    }
  }
  return {low, high};
}

}  // namespace

namespace {

std::optional<Value> jammedShare(const PointSummary& p) {
  // The interval tells whether the share exists; without one the point is left out and not drawn
  // as 0.
  if (!p.pJamInterval) return std::nullopt;
  return Value{p.pJam(), p.pJamInterval->low, p.pJamInterval->high};
}

// Shared by the free, the jammed and the combined runs of a point. The bar is the mean plus and
// minus one error, and a branch without runs gives no value.
std::optional<Value> branchCurrent(const BranchSummary& branch) {
  if (branch.runs == 0) return std::nullopt;
  const stats::MeanAndError& c = branch.currentPerLength;
  return Value{c.mean, c.mean - c.error, c.mean + c.error};
}

std::optional<Value> freeCurrent(const PointSummary& p) { return branchCurrent(p.free); }
std::optional<Value> jammedCurrent(const PointSummary& p) { return branchCurrent(p.jammed); }
// A point without any jammed flag has no branches: all its runs, told apart
// in the key.
std::optional<Value> unflaggedCurrent(const PointSummary& p) {
  // Drawn in the same chart as the free and jammed currents, and limited to points without flags
  // so that it does not repeat runs already shown by branch.
  return p.flagged == 0 ? branchCurrent(p.all) : std::nullopt;
}

// A line in the middle of a chart that has nothing to draw, saying why.
std::string emptyNote(const chart::Plot& plot, const std::string& svg, const std::string& why) {
  // Hands back what was drawn unchanged and writes the note only for an empty string; passing ""
  // therefore forces the note.
  if (!svg.empty()) return svg;
  return chart::text((plot.left() + plot.right()) / 2, (plot.top() + plot.bottom()) / 2, why,
                     "class=\"tick\" text-anchor=\"middle\"");
}

// The same in two lines, for a chart too narrow for one.
std::string noteInTwoLines(const chart::Plot& plot, const std::string& first,
                           const std::string& second) {
  const double x = (plot.left() + plot.right()) / 2;
  const double y = (plot.top() + plot.bottom()) / 2;
  const std::string style = "class=\"tick\" text-anchor=\"middle\"";
  // The two lines sit 7 above and 7 below the middle, 14 apart.
  return chart::text(x, y - 7, first, style) + chart::text(x, y + 7, second, style);
}

std::optional<Value> allCurrent(const PointSummary& p) { return branchCurrent(p.all); }

std::optional<Value> medianVelocity(const PointSummary& p) {
  if (p.runs == 0) return std::nullopt;
  // The ends are quartiles, so the bar need not be symmetric about the median.
  return Value{p.velocityMedian, p.velocityLowQuartile, p.velocityHighQuartile};
}

std::optional<Value> blockedShare(const PointSummary& p) {
  if (p.all.runs == 0) return std::nullopt;
  const stats::MeanAndError& b = p.all.blocked;
  return Value{b.mean, b.mean - b.error, b.mean + b.error};
}

const char* const noFlags = "no run has a jammed flag";
const char* const noSamples = "no sample of the order parameter";

std::optional<Value> orderParameter(const PointSummary& p) {
  if (p.phiRuns == 0) return std::nullopt;
  // The same number three times makes a bar of no width, which bar() leaves out: these points show
  // a dot alone.
  return Value{p.phiMean, p.phiMean, p.phiMean};
}

std::optional<Value> cumulant(const PointSummary& p) {
  // The cumulant is optional on its own, apart from the sample count that the order parameter's
  // mean goes by.
  if (!p.binderU) return std::nullopt;
  return Value{*p.binderU, *p.binderU, *p.binderU};
}

// The vertical range of a kind of chart over every row.
std::pair<double, double> sharedRange(const Layout& layout, const std::vector<Measure>& measures) {
  // Takes the union over the rows, so that a height in one row means the same value in the next.
  // Since rangeOf includes 0, so does this.
  double low = 0;
  double high = 0;
  for (const Row& row : layout.rows) {
    const auto [l, h] = rangeOf(row.curves, measures);
    low = std::min(low, l);
    high = std::max(high, h);
  }
  return {low, high};
}

// The onset of each bracketed curve: a dashed line up to p = 1/2 and a
// diamond on it.
std::string onsetMarks(const chart::Plot& plot, const std::vector<Curve>& curves) {
  std::string svg;
  for (const Curve& curve : curves) {
    // The fit is read only behind this test, so a bracketed phase line has to carry one.
    if (!curve.phase->bracketed) continue;
    const double x = plot.x(curve.phase->fit->center);
    // Half way up holds only on a chart whose vertical axis is a probability, such as the jammed
    // share with its fixed range of 0 to 1.
    const double y = plot.y(0.5);
    svg += chart::line(x, plot.bottom(), x, y,
                       "id=\"rho50-" + curve.id + "\" stroke=\"" + curve.colour +
                           "\" stroke-width=\"1\" stroke-dasharray=\"2 2\"");
    svg += "<path d=\"M" + chart::number(x) + " " + chart::number(y - 4.5) +
           "l4.5 4.5l-4.5 4.5l-4.5 -4.5z\" fill=\"" + curve.colour + "\"/>\n";
  }
  return svg;
}

// The density axis comes from the layout and not from the row, so the charts in column k line up
// from row to row; callers choose just the vertical range.
chart::Plot densityPlot(const Layout& layout, int k, double top, std::pair<double, double> range) {
  chart::Plot plot(chartLeft(k), top, chartWidth, chartHeight);
  plot.fit(layout.densityLow, layout.densityHigh, range.first, range.second);
  return plot;
}

// The survival of the free state at the density nearest each curve's onset
// (nearest p_jam = 1/2 without one): a step curve from S = 1 at step 0.
const PointSummary* nearestOnset(const Curve& curve) {
  // Stays null when no point of the curve has a jammed flag; callers then skip the curve.
  const PointSummary* best = nullptr;
  double distance = 0;
  for (const PointSummary* p : curve.points) {
    if (p->flagged == 0) continue;
    // With a bracketed onset the distance is measured in density, otherwise in the jammed share:
    // shares of 0.1 and 0.7 are 0.4 and 0.2 away from 1/2, so the second point is taken.
    const double d = curve.phase->bracketed ? std::fabs(p->key.density - curve.phase->fit->center)
                                            : std::fabs(p->pJam() - 0.5);
    // The null test lets the first flagged point in whatever its distance. The strict comparison
    // keeps the earlier point on a tie, which is the lower density because the points are sorted.
    if (!best || d < distance) {
      best = p;
      distance = d;
    }
  }
  return best;
}

// The curve, or a bound of its band, to the runs' end; where the last run
// at risk jammed (S = 0) the curve ends, and its band with it.
std::vector<chart::Point> survivalSteps(const PointSummary& p, double end,
                                        double stats::Interval::*bound) {
  // Each step adds two corners, one level with the old height and one at the new. A single step to
  // 0.9 at time 200 with an end of 1000 gives (0, 1), (200, 1), (200, 0.9), (1000, 0.9). A null
  // `bound` selects the survival itself instead of one side of its interval.
  std::vector<chart::Point> line = {{0, 1}};
  for (const stats::SurvivalStep& step : p.survival) {
    line.push_back({step.time, line.back().y});
    line.push_back({step.time, bound ? step.interval.*bound : step.survival});
    // Tests the survival even while a bound is being traced, so the curve and both sides of its
    // band stop at the same step.
    if (step.survival <= 0) return line;
  }
  line.push_back({end, line.back().y});
  return line;
}

// The state whose survival the panel draws: the free state from a random
// start, the jam from a jam start.
std::string survivalFrame(const chart::Plot& plot, const Row& row) {
  bool free = false;
  bool jammed = false;
  for (const Curve& curve : row.curves) {
    const PointSummary* p = nearestOnset(curve);
    if (!p) continue;
    (p->survivesJammed ? jammed : free) = true;
  }
  // A row can mix both kinds of start; its title then names neither state, and the legend under
  // the chart says for each curve which one it follows.
  if (jammed && !free) return plot.axes("Jam survives", "step", "P(still jammed), 95 % band");
  if (jammed) return plot.axes("Start's state survives", "step", "P(survives), 95 % band");
  return plot.axes("Free state survives", "step", "P(free), 95 % band");
}

std::string survivalChart(const Layout& layout, const Row& row, int k, double top) {
  chart::Plot plot(chartLeft(k), top, chartWidth, chartHeight);
  // The time axis reaches the longest run of the whole scan, so the survival charts compare
  // between rows; curves with shorter windows end before the right edge.
  plot.fit(0, layout.longestRun, 0, 1);
  const std::string frame = survivalFrame(plot, row);
  std::string svg;
  double legendY = plot.bottom() + 52;
  for (const Curve& curve : row.curves) {
    const PointSummary* p = nearestOnset(curve);
    if (!p) continue;
    const double end = static_cast<double>(p->key.warmup + p->key.measure);
    const std::string faint =
        "stroke=\"" + curve.colour + "\" stroke-width=\"0.8\" opacity=\"0.5\"";
    // The band's two sides are drawn first and without an id, so the curve lies over them and is
    // the one element that can be addressed.
    svg += plot.polyline(survivalSteps(*p, end, &stats::Interval::low), faint, "");
    svg += plot.polyline(survivalSteps(*p, end, &stats::Interval::high), faint, "");
    svg += plot.polyline(survivalSteps(*p, end, nullptr), lineStyle(curve, curve.dashed),
                         "survival-" + curve.id);
    // The legend is needed because each curve picks its own density; a line is added per curve
    // drawn, 13 below the one before.
    svg += chart::line(plot.left(), legendY - 4, plot.left() + 14, legendY - 4,
                       lineStyle(curve, curve.dashed));
    svg += chart::text(plot.left() + 18, legendY,
                       "density " + shortestDecimal(p->key.density) +
                           (p->survivesJammed ? ", the jam" : ", the free state"),
                       "class=\"tick\"");
    legendY += 13;
  }
  return frame + emptyNote(plot, svg, noFlags);
}

}  // namespace

namespace {

// The vertical ranges every row's charts share.
struct Ranges {
  // The charts with fixed or separate scales, the jammed share and the survival, are not kept
  // here. The picture without samples uses this type too, one object per chart with just `current`
  // filled.
  std::pair<double, double> current;
  std::pair<double, double> phi;
  std::pair<double, double> cumulant;
};

std::string rowLegend(const Row& row, double top) {
  std::string svg;
  double x = firstLeft + 120;
  for (const Curve& curve : row.curves) {
    svg += chart::line(x, top - 4, x + 18, top - 4, lineStyle(curve, curve.dashed));
    svg += "<circle cx=\"" + chart::number(x + 9) + "\" cy=\"" + chart::number(top - 4) +
           "\" r=\"2.6\" fill=\"" + curve.colour + "\"/>\n";
    svg += chart::text(x + 24, top, curve.label, "class=\"label\"");
    // Labels are placed by estimate, 7 units per byte plus 40 for the sample and a gap. In UTF-8
    // the multiplication sign takes two bytes, so "128 × 128" counts as 10 and moves the next
    // entry by 110.
    x += 40 + 7.0 * static_cast<double>(curve.label.size());
  }
  return svg;
}

// Draws columns 0 to 4 at one height: jammed share, current, order parameter, cumulant and
// survival. Each chart sits in a group of its own, which must be closed before the next one opens.
std::string renderRow(const Layout& layout, const Ranges& ranges, std::size_t r, double top) {
  const Row& row = layout.rows[r];
  const std::string id = "bias-" + std::to_string(r);
  std::string svg = "<g id=\"row-" + std::to_string(r) + "\">\n";
  svg += chart::text(40, top + 22, "bias " + shortestDecimal(row.bias),
                     "class=\"title\" font-size=\"15\"");
  svg += rowLegend(row, top + 22);
  const double frame = top + chartTop;
  // Fixed at 0 to 1 and not fitted to the data, since it shows a probability and the onset marks
  // are placed at 1/2.
  chart::Plot share = densityPlot(layout, 0, frame, {0, 1});
  svg += "<g class=\"chart\">\n" +
         share.axes("Jammed share", "density (particles per site)", "p_jam, 95 % interval");
  svg += emptyNote(share, curvesAgainstDensity(share, row.curves, jammedShare, false, "pjam-" + id),
                   noFlags);
  // Added outside the check for an empty chart, so that the marks do not count as data there.
  svg += onsetMarks(share, row.curves) + "</g>\n";
  chart::Plot current = densityPlot(layout, 1, frame, ranges.current);
  svg += "<g class=\"chart\">\n" + current.axes("Current per length, by branch",
                                                "density (particles per site)",
                                                "net current / \u221a(R\u00b7C) per step");
  svg += curvesAgainstDensity(current, row.curves, freeCurrent, false, "free-" + id);
  svg += curvesAgainstDensity(current, row.curves, jammedCurrent, true, "jammed-" + id);
  // Kept in a variable because whether it is empty also decides the wording of the key below and
  // how far right its second entry starts.
  const std::string unflagged =
      curvesAgainstDensity(current, row.curves, unflaggedCurrent, false, "all-" + id);
  svg += unflagged;
  const double key = current.bottom() + 52;
  // Colour already stands for the size, so the key shows the marker shapes in the neutral ink
  // colour.
  const std::string ink = chart::colourInk.shortHex();
  svg += "<circle cx=\"" + chart::number(current.left() + 4) + "\" cy=\"" + chart::number(key - 4) +
         "\" r=\"2.6\" fill=\"" + ink + "\"/>\n" +
         chart::text(current.left() + 12, key,
                     unflagged.empty() ? "free runs" : "free (or all) runs", "class=\"tick\"");
  // The longer text "free (or all) runs" needs more room, so the square and its words move 34 to
  // the right when it is used.
  svg += "<rect x=\"" + chart::number(current.left() + (unflagged.empty() ? 78 : 112)) + "\" y=\"" +
         chart::number(key - 6.8) + "\" width=\"5.6\" height=\"5.6\" fill=\"white\" stroke=\"" +
         ink + "\" stroke-width=\"1.3\"/>\n" +
         chart::text(current.left() + (unflagged.empty() ? 88 : 122), key, "jammed runs",
                     "class=\"tick\"") +
         "</g>\n";
  chart::Plot phi = densityPlot(layout, 2, frame, ranges.phi);
  svg += "<g class=\"chart\">\n" + phi.axes("Order parameter", "density (particles per site)",
                                            "\u27e8\u03a6\u27e9 over runs");
  svg += emptyNote(phi, curvesAgainstDensity(phi, row.curves, orderParameter, false, "phi-" + id),
                   noSamples) +
         "</g>\n";
  chart::Plot u = densityPlot(layout, 3, frame, ranges.cumulant);
  svg += "<g class=\"chart\">\n" +
         u.axes("Cumulant of \u03a6", "density (particles per site)",
                "U = 2 \u2212 \u27e8\u03a6\u2074\u27e9/\u27e8\u03a6\u00b2\u27e9\u00b2");
  svg += emptyNote(u, curvesAgainstDensity(u, row.curves, cumulant, false, "u-" + id), noSamples) +
         "</g>\n";
  svg += "<g class=\"chart\">\n" + survivalChart(layout, row, 4, frame) + "</g>\n";
  return svg + "</g>\n";
}

// A bias's line style in the charts that overlay every bias: solid, then
// dashes of their own.
std::string biasStyle(const std::string& colour, std::size_t row) {
  static const char* const dashes[] = {"", "5 3", "1.5 2.5", "7 2 1.5 2"};
  // The remainder makes the patterns repeat: the fifth bias is solid again, like the first. The
  // local name hides the function dash() within this body.
  const std::string dash = dashes[row % std::size(dashes)];
  return "stroke=\"" + colour + "\" stroke-width=\"1.3\"" +
         (dash.empty() ? "" : " stroke-dasharray=\"" + dash + "\"");
}

// rho50 against 1/L, one line per bias in its line style, each size's dot
// in its colour, for the curves of the first window and start. With one size
// there is no line to draw: a line of text says so.
std::string onsetChart(const Layout& layout, double top) {
  // At 1.6 times the usual width the frame runs from 80 to 384 and reaches into column 1. The rest
  // of that column holds the list of biases, and the next chart starts in column 2.
  chart::Plot plot(chartLeft(0), top, chartWidth * 1.6, chartHeight);
  double inverseHigh = 0;
  std::optional<double> low;
  double high = 0;
  std::vector<double> lengths;
  for (const Row& row : layout.rows) {
    for (const Curve& c : row.curves) {
      if (!c.phase->bracketed || c.dashed) continue;
      inverseHigh = std::max(inverseHigh, 1 / lengthOf(c.phase->key));
      // Without an interval the onset itself serves as one of no width, so the axis still includes
      // the point.
      const stats::Interval i =
          c.phase->interval.value_or(stats::Interval{c.phase->fit->center, c.phase->fit->center});
      high = std::max({high, c.phase->fit->center, i.high});
      low = std::min(low.value_or(i.low), std::min(i.low, c.phase->fit->center));
      // Counts different lengths and not curves: one size at three biases is one length, and a
      // line against size needs two.
      if (std::find(lengths.begin(), lengths.end(), lengthOf(c.phase->key)) == lengths.end())
        lengths.push_back(lengthOf(c.phase->key));
    }
  }
  const bool drawn = lengths.size() > 1;
  // The axis starts at 0, the limit of an infinite size, and ends 15 % beyond the smallest size so
  // that its point stays off the frame.
  plot.fit(0, inverseHigh > 0 ? inverseHigh * 1.15 : 0.1, 0, 1);
  // rho50 moves by hundredths with the size: an axis from 0 would flatten it.
  if (drawn) {
    // A tenth of the spread is left free at each end, and at least 0.002. Onsets from 0.30 to 0.34
    // get an axis from 0.296 to 0.344. `low` holds a value here, because `drawn` needs two lengths
    // and each was recorded along with it.
    const double margin = std::max(0.1 * (high - *low), 0.002);
    plot.zoomY(*low - margin, high + margin);
  }
  std::string svg =
      "<g class=\"chart\" id=\"onset\">\n" +
      plot.axes("Onset against size", "1/L = 1/\u221a(R\u00b7C)", "\u03c150 (particles per site)");
  const std::string ink = chart::colourInk.shortHex();
  double legendY = plot.top() + 4;
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    std::vector<chart::Point> line;
    std::string marks;
    for (const Curve& c : layout.rows[r].curves) {
      if (!c.phase->bracketed || c.dashed) continue;
      const double x = 1 / lengthOf(c.phase->key);
      line.push_back({x, c.phase->fit->center});
      if (c.phase->interval)
        marks += bar(plot, x, c.phase->interval->low, c.phase->interval->high, c.colour);
      marks += dot(plot, line.back(), c.colour);
    }
    // With a single size the points are held back altogether, which leaves the middle of the chart
    // free for the note. The list of biases is written either way.
    if (drawn) {
      svg += plot.polyline(line, biasStyle(ink, r), "onset-" + std::to_string(r)) + marks;
    }
    svg += chart::line(plot.right() + 20, legendY - 4, plot.right() + 38, legendY - 4,
                       biasStyle(ink, r));
    svg += chart::text(plot.right() + 44, legendY, "bias " + shortestDecimal(layout.rows[r].bias),
                       "class=\"label\"");
    legendY += 16;
  }
  if (lengths.empty()) {
    svg += emptyNote(plot, "", "no size has densities on both sides of its onset");
  } else if (!drawn) {
    svg += noteInTwoLines(plot, "one size alone: \u03c150 against 1/L", "needs another (--size)");
  }
  return svg + "</g>\n";
}

bool followed(const Layout& layout, const Curve& curve) {
  const PointKey& key = curve.phase->key;
  // The start is checked through the dash and the window by comparison. The charts against time
  // and the rate chart use this test to keep to one window and start.
  return !curve.dashed && key.warmup == layout.first.warmup && key.measure == layout.first.measure;
}

// The sites times the time of a phase line: a rate per site predicts that
// rho50 depends on this alone.
double sitesTimesTime(const PhaseLine& line) {
  // The whole product is taken in double: 128 by 128 sites over 1000 steps make 16 384 000, and
  // longer runs on larger sizes soon pass what 32 bits hold.
  return static_cast<double>(line.key.rows) * line.key.cols * static_cast<double>(line.onsetTime);
}

// rho50 against L^2 T, one line per size and bias on one axis, and per bias
// the rho50 its pooled rate fit predicts, r(rho50) L^2 T = ln 2: where the
// sizes collapse onto it, a rate per site is the answer.
std::string onsetTimeChart(const ScanSummary& summary, const Layout& layout, double top) {
  // One line of the chart: a curve, the row that gives its dash pattern, and its bracketed onsets.
  // The pointers lead into the layout and the summary, both of which outlast this call.
  struct Drawn {
    const Curve* curve = nullptr;
    std::size_t row = 0;
    std::vector<const PhaseLine*> lines;
  };
  std::vector<Drawn> drawn;
  double xLow = 0;
  double xHigh = 0;
  double low = 0;
  double high = 0;
  std::vector<std::int64_t> times;
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    for (const Curve& curve : layout.rows[r].curves) {
      if (!followed(layout, curve)) continue;
      Drawn d{&curve, r, {}};
      for (const PhaseLine& line : summary.onsets()) {
        if (!line.key.sameCurve(curve.phase->key)) continue;
        // Recorded before the test for a bracketed onset, so the list holds the times that were
        // asked for even where no onset was found; the closing note depends on that count.
        times.push_back(line.onsetTime);
        if (!line.bracketed) continue;
        d.lines.push_back(&line);
        const double x = sitesTimesTime(line);
        // rho50 moves by some 0.01 per decade: an axis from 0 would flatten it.
        low = xLow > 0 ? std::min(low, line.interval->low) : line.interval->low;
        high = xLow > 0 ? std::max(high, line.interval->high) : line.interval->high;
        // An xLow of 0 means that no line was taken yet, and the vertical limits above test it
        // too. It must therefore be updated after them, or the first interval would be compared
        // with the initial 0.
        xLow = xLow > 0 ? std::min(xLow, x) : x;
        xHigh = std::max(xHigh, x);
      }
      // Time increases along the line from left to right; for one size the horizontal position
      // grows with time alone.
      std::stable_sort(d.lines.begin(), d.lines.end(), [](const PhaseLine* a, const PhaseLine* b) {
        return a->onsetTime < b->onsetTime;
      });
      if (!d.lines.empty()) drawn.push_back(std::move(d));
    }
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  // One size at one time is a lone dot, which the jammed share's diamond
  // already shows: a line of text says so instead.
  std::size_t points = 0;
  for (const Drawn& d : drawn) points += d.lines.size();
  const bool alone = points == 1;
  // Emptying the list sends a lone point down the same path as no point: placeholder axis, no
  // line, no prediction. `alone` survives to choose the right note.
  if (alone) drawn.clear();
  chart::Plot plot(chartLeft(2), top, chartWidth, chartHeight);
  if (drawn.empty()) {
    // Any positive span would do here, since nothing will be drawn; a logarithmic axis cannot
    // start at 0.
    xLow = 1;
    xHigh = 10;
  } else {
    const double margin = std::max(0.1 * (high - low), 0.002);
    low -= margin;
    high += margin;
  }
  // Several biases at one size and time share a single x. Halving and doubling it gives the axis a
  // width: 1e6 becomes 5e5 to 2e6, with the points in the middle of the logarithmic scale.
  if (xHigh == xLow) {
    xLow /= 2;
    xHigh *= 2;
  }
  plot.fit(xLow, xHigh, low, high, chart::Scale::logarithmic, chart::Scale::linear);
  if (!drawn.empty()) plot.zoomY(low, high);
  std::string svg = "<g class=\"chart\" id=\"onset-time\">\n" +
                    plot.axes("Onset against L\u00b2\u00b7T", "L\u00b2\u00b7T, sites times steps",
                              "\u03c150 of the runs jammed by T");
  for (const Drawn& d : drawn) {
    std::vector<chart::Point> line;
    std::string marks;
    for (const PhaseLine* p : d.lines) {
      const double x = sitesTimesTime(*p);
      line.push_back({x, p->fit->center});
      marks += bar(plot, x, p->interval->low, p->interval->high, d.curve->colour);
      marks += dot(plot, line.back(), d.curve->colour);
    }
    // The colour tells the size and the dash pattern the bias, since here all rows share one
    // chart.
    svg += plot.polyline(line, biasStyle(d.curve->colour, d.row), "onset-time-" + d.curve->id);
    svg += marks;
  }
  // The prediction, grey, over the span drawn and the densities its fit covers.
  bool predicted = false;
  for (std::size_t r = 0; r < layout.rows.size() && !drawn.empty(); ++r) {
    // The lookup goes by the key of the row's first curve, and a row without a pooled fit is
    // passed over.
    const RateCurveFit* const fit = summary.pooledFit(layout.rows[r].curves.front().phase->key);
    if (fit == nullptr) continue;
    std::vector<chart::Point> line;
    constexpr int steps = 48;
    for (int i = 0; i <= steps; ++i) {
      // Steps by equal factors, which are equal distances on the logarithmic axis: the middle
      // step, 24 of 48, lies at the geometric mean of the two ends.
      const double x = xLow * std::pow(xHigh / xLow, static_cast<double>(i) / steps);
      // Solves the prediction for the density: at x = 1e7 the rate has to be ln 2 / 1e7, about
      // 6.9e-8, and the fitted curve is inverted there. It may have no answer.
      const std::optional<double> rho = fit->fit.curve.densityOfRate(std::log(2.0) / x);
      // Densities outside the zoomed axis are dropped, so the prediction neither leaves the frame
      // nor stretches the scale.
      if (rho && *rho >= low && *rho <= high) line.push_back({x, *rho});
    }
    if (line.size() < 2) continue;
    predicted = true;
    svg += plot.polyline(line, "stroke=\"#888\" stroke-width=\"2\" stroke-opacity=\"0.6\"",
                         "onset-predicted-" + std::to_string(r));
  }
  if (alone) {
    svg +=
        noteInTwoLines(plot, "one time alone, and one size:", "--onset-times or --size gives more");
  } else if (drawn.empty()) {
    svg += emptyNote(plot, "", "no onset bracketed at any time");
  }
  if (predicted) {
    // Shares its place under the chart with the note on a single time, so just one of the two is
    // written.
    svg += chart::text(plot.left(), plot.bottom() + 52,
                       "grey: r(\u03c150) L\u00b2T = ln 2, rate pooled from 128\u00b2",
                       "class=\"tick\"");
  } else if (times.size() == 1 && !alone) {
    // In two lines, within the chart's width.
    svg += chart::text(plot.left(), plot.bottom() + 52, "one time alone, the window's end;",
                       "class=\"tick\"");
    svg +=
        chart::text(plot.left(), plot.bottom() + 66, "--onset-times gives more", "class=\"tick\"");
  }
  return svg + "</g>\n";
}

// An open triangle pointing down: an upper bound alone.
std::string upperBound(const chart::Plot& plot, double x, double y, const std::string& colour) {
  // The flat edge lies 2 above the value and the tip 4 below it, so the triangle straddles the
  // bound and points to where the true rate may lie.
  return "<path d=\"M" + chart::number(plot.x(x) - 3.5) + " " + chart::number(plot.y(y) - 2) +
         "h7l-3.5 6z\" fill=\"white\" stroke=\"" + colour + "\" stroke-width=\"1.1\"/>\n";
}

// A curve's rate fit, faint and thick, across the densities it covers.
std::string fittedRate(const ScanSummary& summary, const chart::Plot& plot, const Curve& curve,
                       const Layout& layout, double low, double high) {
  for (const RateCurveFit& fit : summary.rateFits()) {
    // Pooled fits belong to a bias and not to one curve and are skipped. The first fit that
    // matches is drawn and ends the search; without a match the result is empty.
    if (fit.pooled() || !fit.key.sameCurve(curve.phase->key)) continue;
    // Clipped to the density axis, because a fit may cover more than the chart shows.
    const stats::Interval range{std::max(fit.fit.curve.range().low, layout.densityLow),
                                std::min(fit.fit.curve.range().high, layout.densityHigh)};
    std::vector<chart::Point> line;
    constexpr int steps = 40;
    for (int i = 0; i <= steps; ++i) {
      const double x = range.low + (range.high - range.low) * i / steps;
      const double rate = fit.fit.curve.rate(x);
      // Rates outside the chart's vertical range are left out, so a steep fit is cut off at the
      // frame.
      if (rate >= low && rate <= high) line.push_back({x, rate});
    }
    return plot.polyline(
        line, "stroke=\"" + curve.colour + "\" stroke-width=\"3\" stroke-opacity=\"0.3\"",
        "fitted-rate-" + curve.id);
  }
  return "";
}

// The nucleation rate against the density, one line per size and bias, on
// a logarithmic scale: it changes by decades across the onset; with each
// size's fit against the real densities.
std::string rateChart(const ScanSummary& summary, const Layout& layout, double top) {
  double low = 0;
  double high = 0;
  const auto take = [&](double v) {
    // A logarithmic axis has no place for 0 or less, and the negated test refuses NaN as well.
    // This is what lets the calls below pass 0 for a missing bound.
    if (!(v > 0)) return;
    low = low > 0 ? std::min(low, v) : v;
    high = std::max(high, v);
  };
  for (const Row& row : layout.rows) {
    for (const Curve& curve : row.curves) {
      if (!followed(layout, curve)) continue;
      for (const PointSummary* p : curve.points) {
        if (const FfsEstimate* ffs = summary.ffsOf(p->key)) {
          // Sampling yields either a rate with an interval or at best an upper bound; both ends of
          // the first count towards the axis, and just the one value of the second.
          if (ffs->rate) take(ffs->rate->low);
          take(ffs->rate ? ffs->rate->high : ffs->rateBound.value_or(0));
        }
        // Without time spent in the free state there is nothing to divide the jams by, so the
        // point has no rate. The drawing loop below skips the same points, which keeps the axis
        // and the marks in step.
        if (!p->nucleation || !(p->nucleation->siteSteps > 0)) continue;
        take(p->nucleation->interval.high);
        // With no jam seen the point is drawn as its upper bound alone, so its lower end must not
        // stretch the axis.
        if (p->nucleation->firstJams > 0) take(p->nucleation->interval.low);
      }
    }
  }
  chart::Plot plot(chartLeft(3), top, chartWidth, chartHeight);
  const bool any = high > 0;
  // With no positive value at all the axis gets a placeholder decade, as a logarithmic scale needs
  // positive limits.
  plot.fit(layout.densityLow, layout.densityHigh, any ? low : 1e-9, any ? high : 1e-8,
           chart::Scale::linear, chart::Scale::logarithmic);
  bool bounds = false;
  bool withFfs = false;
  std::string svg = "<g class=\"chart\" id=\"rate\">\n" +
                    plot.axes("Nucleation rate", "density (particles per site)",
                              "first jams per site and free step");
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    for (const Curve& curve : layout.rows[r].curves) {
      if (!followed(layout, curve)) continue;
      std::vector<chart::Point> line;
      std::vector<chart::Point> sampled;
      std::string marks;
      for (const PointSummary* p : curve.points) {
        // Forward flux sampling's rate beside the runs': open squares, dashed.
        if (const FfsEstimate* ffs = summary.ffsOf(p->key)) {
          withFfs = true;
          if (ffs->rate) {
            sampled.push_back({p->key.density, ffs->rate->value});
            marks += bar(plot, p->key.density, ffs->rate->low, ffs->rate->high, curve.colour);
            marks += square(plot, sampled.back(), curve.colour);
          } else if (ffs->rateBound && *ffs->rateBound > 0) {
            marks += upperBound(plot, p->key.density, *ffs->rateBound, curve.colour);
            bounds = true;
          }
        }
        if (!p->nucleation || !(p->nucleation->siteSteps > 0)) continue;
        const NucleationRate& n = *p->nucleation;
        // No jam seen means an estimate of 0, which has no place on this scale. The bound is
        // marked instead, and the point stays out of the line through the measured rates.
        if (n.firstJams == 0) {
          marks += upperBound(plot, p->key.density, n.interval.high, curve.colour);
          bounds = true;
          continue;
        }
        line.push_back({p->key.density, n.rate});
        marks += bar(plot, p->key.density, n.interval.low, n.interval.high, curve.colour);
        marks += dot(plot, line.back(), curve.colour);
      }
      if (!line.empty()) {
        svg += plot.polyline(line, biasStyle(curve.colour, r), "rate-" + curve.id);
      }
      if (!sampled.empty()) {
        // The sampled rates are dashed to tell them from the line of the runs, which carries the
        // dash pattern of its bias.
        svg += plot.polyline(sampled, lineStyle(curve, true), "ffs-rate-" + curve.id);
      }
      svg += marks + fittedRate(summary, plot, curve, layout, low, high);
    }
  }
  if (!any) svg += emptyNote(plot, "", "no random start with a jammed flag");
  if (bounds) {
    svg += chart::text(plot.left(), plot.bottom() + 52, "\u25bd no jam: the upper bound alone",
                       "class=\"tick\"");
  }
  // Has a fixed place 14 below the note on upper bounds, so the two can appear together or alone
  // without overlapping.
  if (withFfs) {
    svg += chart::text(plot.left(), plot.bottom() + 66,
                       "\u25cf runs; \u25a1 dashed: forward flux sampling", "class=\"tick\"");
  }
  return svg + "</g>\n";
}

// Forward flux sampling's interfaces: per point, the committor p_B (dots on
// a line, bars its interval) and each stage's crossing probability P (open
// squares) against lambda, on one logarithmic axis up to 1; a tick at
// lambda*, where p_B crosses 1/2.
std::string ffsChart(const ScanSummary& summary, double top) {
  // Both limits start at 1: the top of the probability axis, and a horizontal width even without
  // interfaces.
  double lambdaHigh = 1;
  double low = 1;
  for (const ScanSummary::FfsPoint& point : summary.ffs()) {
    for (const InterfaceEstimate& line : point.estimate.interfaces) {
      lambdaHigh = std::max(lambdaHigh, static_cast<double>(line.lambda));
      // Zeros are passed over, as they cannot be placed on a logarithmic axis and would drag its
      // lower limit to 0.
      if (line.committor && line.committor->low > 0) low = std::min(low, line.committor->low);
      if (line.probability && line.probability->value > 0)
        low = std::min(low, line.probability->value);
    }
  }
  chart::Plot plot(chartLeft(0), top, chartWidth, chartHeight);
  // The lower limit is at most 0.1, so the axis spans at least one decade even when the
  // probabilities are all close to 1.
  plot.fit(0, lambdaHigh, std::min(low, 0.1), 1, chart::Scale::linear, chart::Scale::logarithmic);
  std::string svg = "<g class=\"chart\" id=\"ffs-interfaces\">\n" +
                    plot.axes("FFS: committor and P", "\u03bb (largest cluster, particles)",
                              "p_B (\u25cf), P (\u25a1)");
  const std::size_t count = summary.ffs().size();
  for (std::size_t n = 0; n < count; ++n) {
    const PointKey& key = summary.ffs()[n].key;
    const FfsEstimate& e = summary.ffs()[n].estimate;
    // In this chart the colour stands for the point and not for the size: three points get 0, 0.5
    // and 1 on the scale, a lone one the middle.
    const double t = count > 1 ? static_cast<double>(n) / static_cast<double>(count - 1) : 0.5;
    const std::string colour = chart::scaleColour(t).shortHex();
    std::vector<chart::Point> committor;
    std::string marks;
    for (const InterfaceEstimate& line : e.interfaces) {
      const auto lambda = static_cast<double>(line.lambda);
      if (line.committor) {
        committor.push_back({lambda, line.committor->value});
        marks += bar(plot, lambda, line.committor->low, line.committor->high, colour);
        marks += dot(plot, committor.back(), colour);
      }
      if (line.probability && line.probability->value > 0)
        marks += square(plot, {lambda, line.probability->value}, colour);
    }
    if (!committor.empty())
      svg += plot.polyline(committor, "stroke=\"" + colour + "\" stroke-width=\"1.3\"", "");
    svg += marks;
    if (e.critical) {
      svg += chart::line(plot.x(e.critical->value), plot.y(0.5) - 5, plot.x(e.critical->value),
                         plot.y(0.5) + 5, "stroke=\"" + colour + "\" stroke-width=\"2\"");
    }
    // The list of points stands to the right of the frame in column 1, which no other chart of
    // this row uses; each line takes its point's colour in place of a marker.
    svg += chart::text(plot.right() + 16, plot.top() + 15 * static_cast<double>(n) + 8,
                       "\u03c1 " + shortestDecimal(key.density) + ", bias " +
                           shortestDecimal(key.bias) + ", " + sizeName(key) +
                           (e.critical ? ": \u03bb* " + chart::number(e.critical->value) : ""),
                       "class=\"label\" fill=\"" + colour + "\"");
  }
  svg += chart::text(plot.left(), plot.bottom() + 52, "| \u03bb*, where p_B crosses 1/2",
                     "class=\"tick\"") +
         "</g>\n";
  // The nucleus at lambda* of the first points: what the jam looks like when
  // it is as likely to grow as to dissolve, around its largest cluster.
  for (std::size_t n = 0; n < count && n + 2 < chartsPerRow; ++n) {
    const ScanSummary::FfsPoint& point = summary.ffs()[n];
    // Leaves the column blank; the division by the number of rows and the call of front() below
    // both need a cluster to be there.
    if (point.nucleus.empty()) continue;
    const double left = chartLeft(static_cast<int>(n) + 2);
    // The side of one site is set so that the rows fill the usual chart height: 32 rows give
    // squares of 5.
    const double site = chartHeight / static_cast<double>(point.nucleus.size());
    svg += "<g class=\"chart\" id=\"ffs-nucleus-" + std::to_string(n) + "\">\n" +
           chart::text(left, top - 12,
                       "Nucleus at \u03bb " + std::to_string(point.nucleusLambda) + ", \u03c1 " +
                           shortestDecimal(point.key.density),
                       "class=\"title\"") +
           chart::latticeSquares(point.nucleus, left, top, site) +
           chart::text(left, top + chartHeight + 16,
                       std::to_string(point.nucleus.size()) + " \u00d7 " +
                           std::to_string(point.nucleus.front().size()) +
                           " sites around its largest cluster",
                       "class=\"tick\"") +
           "</g>\n";
  }
  return svg;
}

// Which colour is which size and which line which bias, for the charts
// that overlay them all.
std::string lastRowLegend(const Layout& layout, double top) {
  // Starts 40 left of column 4's usual edge, at 1112, as a list without an axis needs no room for
  // labels.
  const double left = chartLeft(4) - 40;
  std::string svg;
  double y = top + 4;
  std::vector<std::string> named;
  for (const Row& row : layout.rows) {
    for (const Curve& curve : row.curves) {
      const std::string name = sizeName(curve.phase->key);
      // A size occurs once for each bias, always in the same colour, so it is listed at its first
      // appearance alone; curves that the charts beside it leave out are not listed.
      if (!followed(layout, curve) || std::find(named.begin(), named.end(), name) != named.end()) {
        continue;
      }
      named.push_back(name);
      svg += "<circle cx=\"" + chart::number(left + 9) + "\" cy=\"" + chart::number(y - 4) +
             "\" r=\"2.6\" fill=\"" + curve.colour + "\"/>\n";
      svg += chart::text(left + 24, y, name, "class=\"label\"");
      y += 15;
    }
  }
  y += 6;
  const std::string ink = chart::colourInk.shortHex();
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    svg += chart::line(left, y - 4, left + 18, y - 4, biasStyle(ink, r));
    svg += chart::text(left + 24, y, "bias " + shortestDecimal(layout.rows[r].bias),
                       "class=\"label\"");
    y += 15;
  }
  return svg;
}

// Whether any run took a sample of the order parameter: without one no run
// has a jammed flag, and the picture shows what was measured instead.
bool sampled(const ScanSummary& summary) {
  for (const PointSummary& p : summary.points()) {
    // Either sign is enough: a point may have flagged runs, or just runs with a value of the order
    // parameter.
    if (p.flagged > 0 || p.phiRuns > 0) return true;
  }
  return false;
}

// A row of a scan without samples: the fundamental diagram (the current of
// all runs), the velocity and the blocked share against the density.
std::string renderMeasuredRow(const Layout& layout, const std::vector<Ranges>& ranges,
                              std::size_t r, double top) {
  const Row& row = layout.rows[r];
  const std::string id = "bias-" + std::to_string(r);
  std::string svg = "<g id=\"row-" + std::to_string(r) + "\">\n";
  svg += chart::text(40, top + 22, "bias " + shortestDecimal(row.bias),
                     "class=\"title\" font-size=\"15\"");
  svg += rowLegend(row, top + 22);
  const double frame = top + chartTop;
  // The order of these entries is tied to the ranges that renderMeasuredPicture fills: entry k is
  // drawn in column k with ranges[k].
  const struct {
    const char* title;
    const char* axis;
    Measure measure;
    const char* name;
  } charts[] = {
      {"Current per length, all runs", "net current / \u221a(R\u00b7C) per step", allCurrent,
       "all-"},
      {"Velocity", "median, bars the quartiles", medianVelocity, "velocity-"},
      {"Blocked share", "particles that did not hop", blockedShare, "blocked-"},
  };
  for (int k = 0; k < 3; ++k) {
    // Each chart has a Ranges object of its own here, and the range sits in its `current` member
    // whatever quantity is drawn.
    chart::Plot plot = densityPlot(layout, k, frame, ranges[static_cast<std::size_t>(k)].current);
    svg += "<g class=\"chart\">\n" +
           plot.axes(charts[k].title, "density (particles per site)", charts[k].axis);
    svg += curvesAgainstDensity(plot, row.curves, charts[k].measure, false, charts[k].name + id) +
           "</g>\n";
  }
  return svg + "</g>\n";
}

// The picture's title and its two lines of how to read it.
std::string pictureStart(int height, const std::string& caption, const std::string& firstLine,
                         const std::string& secondLine) {
  // Opens the document without closing it: the caller adds the rows and ends with documentEnd. The
  // three lines of text end at 72, within the header's 92.
  std::string svg = chart::documentStart(pictureWidth, height);
  svg += chart::text(40, 34, "nelvar-scan: " + caption, "class=\"title\" font-size=\"18\"");
  svg += chart::text(40, 56, firstLine, "class=\"tick\"");
  return svg + chart::text(40, 72, secondLine, "class=\"tick\"");
}

std::string renderMeasuredPicture(const Layout& layout, const std::string& caption) {
  std::vector<Ranges> ranges(3);
  // Must follow the order of the charts in renderMeasuredRow; exchanging two of these would scale
  // one quantity by the range of another.
  ranges[0].current = sharedRange(layout, {allCurrent});
  ranges[1].current = sharedRange(layout, {medianVelocity});
  ranges[2].current = sharedRange(layout, {blockedShare});
  const double rows = static_cast<double>(layout.rows.size());
  // There is no overlay row here, so the picture ends with its last bias: two rows give 92 + 640 -
  // 20 = 712.
  const auto height = static_cast<int>(headerHeight + rowHeight * rows - 20);
  std::string svg = pictureStart(
      height, caption,
      "Per point over its runs: the current and the blocked share, means with bars of one "
      "standard error; the velocity, the median with bars from quartile to quartile.",
      "No run took a sample of the order parameter (--sample-every; by default the first after "
      "150 steps or more), so none has a jammed flag: the jammed share, \u03a6, the survival and "
      "the onsets need longer runs.");
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    svg += renderMeasuredRow(layout, ranges, r, headerHeight + rowHeight * static_cast<double>(r));
  }
  return svg + chart::documentEnd();
}

}  // namespace

std::string renderScanPicture(const ScanSummary& summary, const std::string& caption) {
  // A summary without phase lines has no first curve for layoutOf to read, so this test has to
  // come before it. The result is still a complete document, only as high as the header.
  if (summary.phases().empty()) {
    std::string svg = chart::documentStart(pictureWidth, static_cast<int>(headerHeight));
    svg += chart::text(40, 34, "nelvar-scan: " + caption + " (no runs)",
                       "class=\"title\" font-size=\"18\"");
    return svg + chart::documentEnd();
  }
  const Layout layout = layoutOf(summary);
  if (!sampled(summary)) return renderMeasuredPicture(layout, caption);
  Ranges ranges;
  // The three measures share one chart and so one range; leaving one out could put its points
  // outside the frame.
  ranges.current = sharedRange(layout, {freeCurrent, jammedCurrent, unflaggedCurrent});
  ranges.phi = sharedRange(layout, {orderParameter});
  ranges.cumulant = sharedRange(layout, {cumulant});
  const double rows = static_cast<double>(layout.rows.size());
  const bool ffs = !summary.ffs().empty();
  // One row beyond the biases for the overlay charts and one more for forward flux sampling: two
  // biases make 92 + 3 × 320 = 1052, or 1372 with it.
  const auto height = static_cast<int>(headerHeight + rowHeight * (rows + (ffs ? 2 : 1)));
  std::string svg = pictureStart(
      height, caption,
      "Per point over its runs. p_jam: runs jammed at the end, bars their 95 % "
      "Clopper\u2013Pearson interval; \u25c6 \u03c150, where the logistic fit of the runs' "
      "jammed flags against their densities crosses 1/2.",
      "Currents: means of the free and of the jammed runs apart, bars one standard error; "
      "\u03a6: the largest lowest Fourier mode of the occupation, over the measuring window. "
      "Dashed: not random starts.");
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    svg += renderRow(layout, ranges, r, headerHeight + rowHeight * static_cast<double>(r));
  }
  // These charts have no bias heading or legend above them, so their frames start 40 below the
  // row's top instead of 78. With two biases that is 92 + 640 + 40 = 772.
  const double lastRow = headerHeight + rowHeight * rows + 40;
  svg += onsetChart(layout, lastRow) + onsetTimeChart(summary, layout, lastRow) +
         rateChart(summary, layout, lastRow) + lastRowLegend(layout, lastRow);
  if (ffs) svg += ffsChart(summary, lastRow + rowHeight);
  return svg + chart::documentEnd();
}

// Gives code elsewhere the same colour for a rank between 0 and 1 that the curves here are drawn
// in.
std::string scanSizeColour(double t) { return chart::scaleColour(t).hex(); }
