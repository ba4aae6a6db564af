/*
 * Draws one or more reports as a single SVG picture of fixed size. The lattices and the file name
 * come from the first report, while the charts below take in all of them: net current shows each
 * report and, for several, their mean, and the other two show means only. renderPicture appends
 * the panels one after another, each a string of SVG placed by absolute coordinates. The list of
 * reports must not be empty, since the first is read unconditionally and the means divide by the
 * count.
 */
#include "view/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "chart/palette.h"
#include "chart/svg.h"

namespace {

using chart::LineChart;
using chart::Series;
using chart::stroke;
using chart::text;

// The panels do not derive their places from these sizes, so a change here moves none of them. The
// lowest charts start at 760 and are 160 high, which leaves 60 pixels under them for ticks and
// axis labels.
constexpr int pictureWidth = 1000;
constexpr int pictureHeight = 980;

// The reports of one picture, and the words that say how many they are.
struct Reports {
  // A reference, not a copy: the vector must outlive this object.
  const std::vector<Report>& all;
  std::size_t count() const { return all.size(); }
  // ", mean of N" after a label of a mean, empty for one report.
  std::string many() const { return count() == 1 ? "" : ", mean of " + std::to_string(count()); }
};

// The mean over the reports of one value per step or shift.
std::vector<double> meanOf(const std::vector<Report>& reports, std::size_t length,
                           const std::function<double(const Report&, std::size_t)>& value) {
  // Adds up report by report and divides once at the end: values 4, 5 and 9 at one position give
  // 6. Each report must have a value at all positions below length, as value is called without a
  // check.
  std::vector<double> mean(length, 0.0);
  for (const Report& report : reports) {
    for (std::size_t k = 0; k < length; ++k) mean[k] += value(report, k);
  }
  for (double& m : mean) m /= static_cast<double>(reports.size());
  return mean;
}

std::string latticePanel(const LatticeRows& rows, double left, double top, const std::string& id,
                         const std::string& title) {
  // At 10 pixels a site a 30-site lattice is 300 wide: the one at 40 ends at 340, the next runs
  // from 380 to 680, and the legend begins at 720. A larger site would make them overlap.
  constexpr double site = 10;
  std::string svg = "<g id=\"" + id + "\">\n";
  svg += text(left, top - 10,
              title + ": " + std::to_string(countOf(rows, glyphA)) + " A, " +
                  std::to_string(countOf(rows, glyphB)) + " B",
              "class=\"title\"");
  svg += chart::latticeSquares(std::vector<std::string>(rows.begin(), rows.end()), left, top, site);
  return svg + "</g>\n";
}

// What the squares mean and which way the lattice is drawn.
std::string speciesLegend(const std::string& fileName) {
  // The text's y is its baseline, so each label sits 11 pixels below the top of its 12-pixel
  // swatch to line up with it.
  std::string svg =
      "<g id=\"species-legend\">\n<rect class=\"A\" x=\"720\" y=\"90\" width=\"12\" "
      "height=\"12\"/>\n" +
      text(740, 101, "A: hops mostly N (down) and E (right)") +
      "<rect class=\"B\" x=\"720\" y=\"112\" width=\"12\" height=\"12\"/>\n" +
      text(740, 123, "B: hops mostly S (up) and O (west, left)") +
      "<rect x=\"720\" y=\"134\" width=\"12\" height=\"12\" fill=\"" + chart::colourEmpty.hex() +
      "\" " + stroke(chart::colourEmptyOutline) + "/>\n" + text(740, 145, "empty site") + "</g>\n";
  svg += text(720, 180, "Lattices of " + fileName + ",", "class=\"tick\"");
  svg += text(720, 196, "row 0 at the top, column 0 at the left:", "class=\"tick\"");
  return svg + text(720, 212, "N points down the page, O (west) to the left.", "class=\"tick\"");
}

// Net current: every report faint, the mean bold when there are several.
std::string currentPanel(const Reports& reports) {
  const std::size_t n = reports.count();
  LineChart current(90, 450, 860, 200);
  // A single report gets the run's own colour at full strength; several are thin and translucent
  // so that the mean stands out among them.
  const std::string faint =
      n == 1 ? stroke(chart::colourRun) + " stroke-width=\"1.5\""
             : stroke(chart::colourFaint) + " stroke-opacity=\"0.45\" stroke-width=\"1\"";
  const std::string bold = stroke(chart::colourInk) + " stroke-width=\"2.5\"";
  std::vector<Series> currents;
  for (std::size_t r = 0; r < n; ++r) {
    Series s{{}, faint, "current-" + std::to_string(r)};
    for (const StepCounts& step : reports.all[r].steps)
      s.values.push_back(static_cast<double>(step.netCurrent()));
    currents.push_back(s);
  }
  // For one report the mean would retrace the same line, so both the series and its legend entry
  // are left out.
  if (n > 1) {
    // Reads steps 0 to reportSteps - 1 of each report, so none may hold fewer, although the single
    // lines above take whatever number there is.
    currents.push_back({meanOf(reports.all, reportSteps,
                               [](const Report& r, std::size_t k) {
                                 return static_cast<double>(r.steps[k].netCurrent());
                               }),
                        bold, "current-mean"});
  }
  std::string svg =
      current.render("Net current TOT per step", "step", "net current", 0, currents, 10);
  svg +=
      current.legend(0, faint, n == 1 ? "this run" : "each of " + std::to_string(n) + " reports");
  if (n > 1) svg += current.legend(1, bold, "mean of " + std::to_string(n) + " reports");
  return svg;
}

// Departures in favoured and unfavoured directions.
std::string departuresPanel(const Reports& reports) {
  // Only means are drawn here, to keep two lines however many reports there are. For one report
  // the mean is its own values, and many() adds nothing to the labels.
  LineChart moves(90, 760, 380, 160);
  const std::string favouredStyle = stroke(chart::colourFavoured) + " stroke-width=\"2\"";
  const std::string unfavouredStyle = stroke(chart::colourUnfavoured) + " stroke-width=\"2\"";
  std::string svg = moves.render("Departures per step", "step", "departures", 0,
                                 {{meanOf(reports.all, reportSteps,
                                          [](const Report& r, std::size_t k) {
                                            return static_cast<double>(r.steps[k].favoured());
                                          }),
                                   favouredStyle, "favoured"},
                                  {meanOf(reports.all, reportSteps,
                                          [](const Report& r, std::size_t k) {
                                            return static_cast<double>(r.steps[k].unfavoured());
                                          }),
                                   unfavouredStyle, "unfavoured"}},
                                 20);
  svg += moves.legend(0, favouredStyle, "favoured directions" + reports.many());
  return svg + moves.legend(1, unfavouredStyle, "unfavoured directions" + reports.many());
}

// The particle count, the autocorrelation at shift 0, over the reports.
std::string particleCounts(const std::vector<Report>& reports) {
  // Starts from the first report, so there must be one. Counts of 420, 410 and 433 give "410 to
  // 433", while equal counts give the one number.
  int fewest = reports.front().initialAutocorrelation[0];
  int most = fewest;
  for (const Report& report : reports) {
    fewest = std::min(fewest, report.initialAutocorrelation[0]);
    most = std::max(most, report.initialAutocorrelation[0]);
  }
  return fewest == most ? std::to_string(most)
                        : std::to_string(fewest) + " to " + std::to_string(most);
}

// Autocorrelation from shift 1: the value at 0 is the particle count,
// far above the rest, and is given in the title instead.
std::string autocorrelationPanel(const Reports& reports) {
  LineChart autoc(580, 760, 370, 160);
  // The dashes tell the initial curve from the final one even where colour does not.
  const std::string initialStyle =
      stroke(chart::colourInitial) + " stroke-width=\"2\" stroke-dasharray=\"5 3\"";
  const std::string finalStyle = stroke(chart::colourFinal) + " stroke-width=\"2\"";
  // Position k holds shift k + 1, so there is one value fewer than there are shifts and the last
  // read is at reportShifts - 1. The 1 given to render below starts the axis at that same shift;
  // the two must change together.
  const auto shifted = [&reports](bool final) {
    return meanOf(reports.all, reportShifts - 1, [final](const Report& r, std::size_t k) {
      return static_cast<double>(
          (final ? r.finalAutocorrelation : r.initialAutocorrelation)[k + 1]);
    });
  };
  std::string svg =
      autoc.render("Autocorrelation",
                   "diagonal shift d (at d = 0: " + particleCounts(reports.all) + " particles)",
                   "autocorrelation", 1,
                   {{shifted(false), initialStyle, "autocorrelation-initial"},
                    {shifted(true), finalStyle, "autocorrelation-final"}},
                   4);
  svg += autoc.legend(0, initialStyle, "initial" + reports.many());
  return svg + autoc.legend(1, finalStyle, "final" + reports.many());
}

}  // namespace

// The reports' order matters: the first supplies both lattices and the title's name. Three reports
// are titled with that name and "and 2 more".
std::string renderPicture(const std::vector<Report>& reports) {
  const Report& first = reports.front();
  const Reports all{reports};
  const std::size_t n = all.count();
  std::string svg = chart::documentStart(pictureWidth, pictureHeight);
  svg += text(40, 34,
              "nelvar: " + fileNameOf(first.name) +
                  (n == 1 ? "" : " and " + std::to_string(n - 1) + " more"),
              "class=\"title\" font-size=\"18\"");
  svg += latticePanel(first.initial, 40, 80, "initial-lattice", "Initial lattice");
  svg += latticePanel(first.final, 380, 80, "final-lattice", "Final lattice");
  svg += speciesLegend(fileNameOf(first.name));
  svg += currentPanel(all);
  svg += departuresPanel(all);
  svg += autocorrelationPanel(all);
  return svg + chart::documentEnd();
}
