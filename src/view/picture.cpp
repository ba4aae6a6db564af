#include "view/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "chart/svg.h"

namespace {

using chart::LineChart;
using chart::Series;
using chart::text;

constexpr int pictureWidth = 1000;
constexpr int pictureHeight = 980;

std::string latticePanel(const LatticeRows& rows, double left, double top, const std::string& id,
                         const std::string& title) {
  constexpr double site = 10;
  std::string svg = "<g id=\"" + id + "\">\n";
  svg += text(left, top - 10,
              title + ": " + std::to_string(countOf(rows, glyphA)) + " A, " +
                  std::to_string(countOf(rows, glyphB)) + " B",
              "class=\"title\"");
  svg += chart::latticeSquares(std::vector<std::string>(rows.begin(), rows.end()), left, top, site);
  return svg + "</g>\n";
}

// The mean over the reports of one value per step or shift.
std::vector<double> meanOf(const std::vector<Report>& reports, std::size_t length,
                           const std::function<double(const Report&, std::size_t)>& value) {
  std::vector<double> mean(length, 0.0);
  for (const Report& report : reports) {
    for (std::size_t k = 0; k < length; ++k) mean[k] += value(report, k);
  }
  for (double& m : mean) m /= static_cast<double>(reports.size());
  return mean;
}

}  // namespace

std::string renderPicture(const std::vector<Report>& reports) {
  const Report& first = reports.front();
  const std::size_t n = reports.size();
  const std::string many = n == 1 ? "" : ", mean of " + std::to_string(n);

  std::string svg = chart::documentStart(pictureWidth, pictureHeight);
  svg += text(40, 34,
              "nelvar: " + fileNameOf(first.name) +
                  (n == 1 ? "" : " and " + std::to_string(n - 1) + " more"),
              "class=\"title\" font-size=\"18\"");

  svg += latticePanel(first.initial, 40, 80, "initial-lattice", "Initial lattice");
  svg += latticePanel(first.final, 380, 80, "final-lattice", "Final lattice");
  svg +=
      "<g id=\"species-legend\">\n<rect class=\"A\" x=\"720\" y=\"90\" width=\"12\" "
      "height=\"12\"/>\n" +
      text(740, 101, "A: hops mostly N (down) and E (right)") +
      "<rect class=\"B\" x=\"720\" y=\"112\" width=\"12\" height=\"12\"/>\n" +
      text(740, 123, "B: hops mostly S (up) and O (west, left)") +
      "<rect x=\"720\" y=\"134\" width=\"12\" height=\"12\" fill=\"" + chart::colourEmpty.hex() +
      "\" stroke=\"#bbb\"/>\n" + text(740, 145, "empty site") + "</g>\n";
  svg += text(720, 180, "Lattices of " + fileNameOf(first.name) + ",", "class=\"tick\"");
  svg += text(720, 196, "row 0 at the top, column 0 at the left:", "class=\"tick\"");
  svg += text(720, 212, "N points down the page, O (west) to the left.", "class=\"tick\"");

  // Net current: every report faint, the mean bold when there are several.
  LineChart current(90, 450, 860, 200);
  std::vector<Series> currents;
  const std::string faint = n == 1 ? "stroke=\"#222\" stroke-width=\"1.5\""
                                   : "stroke=\"#888\" stroke-opacity=\"0.45\" stroke-width=\"1\"";
  for (std::size_t r = 0; r < n; ++r) {
    Series s{{}, faint, "current-" + std::to_string(r)};
    for (const StepCounts& step : reports[r].steps)
      s.values.push_back(static_cast<double>(step.netCurrent()));
    currents.push_back(s);
  }
  if (n > 1) {
    currents.push_back({meanOf(reports, reportSteps,
                               [](const Report& r, std::size_t k) {
                                 return static_cast<double>(r.steps[k].netCurrent());
                               }),
                        "stroke=\"#111\" stroke-width=\"2.5\"", "current-mean"});
  }
  svg += current.render("Net current TOT per step", "step", "net current", 0, currents, 10);
  svg +=
      current.legend(0, faint, n == 1 ? "this run" : "each of " + std::to_string(n) + " reports");
  if (n > 1)
    svg += current.legend(1, "stroke=\"#111\" stroke-width=\"2.5\"",
                          "mean of " + std::to_string(n) + " reports");

  // Departures in favoured and unfavoured directions.
  LineChart moves(90, 760, 380, 160);
  const std::string favouredStyle = "stroke=\"#2a8a3e\" stroke-width=\"2\"";
  const std::string unfavouredStyle = "stroke=\"#9a5fc2\" stroke-width=\"2\"";
  svg += moves.render("Departures per step", "step", "departures", 0,
                      {{meanOf(reports, reportSteps,
                               [](const Report& r, std::size_t k) {
                                 return static_cast<double>(r.steps[k].favoured());
                               }),
                        favouredStyle, "favoured"},
                       {meanOf(reports, reportSteps,
                               [](const Report& r, std::size_t k) {
                                 return static_cast<double>(r.steps[k].unfavoured());
                               }),
                        unfavouredStyle, "unfavoured"}},
                      20);
  svg += moves.legend(0, favouredStyle, "favoured directions" + many);
  svg += moves.legend(1, unfavouredStyle, "unfavoured directions" + many);

  // Autocorrelation from shift 1: the value at 0 is the particle count,
  // far above the rest, and is given in the title instead.
  LineChart autoc(580, 760, 370, 160);
  const std::string initialStyle = "stroke=\"#555\" stroke-width=\"2\" stroke-dasharray=\"5 3\"";
  const std::string finalStyle = "stroke=\"#c07a00\" stroke-width=\"2\"";
  const auto shifted = [&reports](bool final) {
    return meanOf(reports, reportShifts - 1, [final](const Report& r, std::size_t k) {
      return static_cast<double>(
          (final ? r.finalAutocorrelation : r.initialAutocorrelation)[k + 1]);
    });
  };
  int fewest = first.initialAutocorrelation[0];
  int most = fewest;
  for (const Report& report : reports) {
    fewest = std::min(fewest, report.initialAutocorrelation[0]);
    most = std::max(most, report.initialAutocorrelation[0]);
  }
  const std::string particles = fewest == most
                                    ? std::to_string(most)
                                    : std::to_string(fewest) + " to " + std::to_string(most);
  svg += autoc.render("Autocorrelation", "diagonal shift d (at d = 0: " + particles + " particles)",
                      "autocorrelation", 1,
                      {{shifted(false), initialStyle, "autocorrelation-initial"},
                       {shifted(true), finalStyle, "autocorrelation-final"}},
                      4);
  svg += autoc.legend(0, initialStyle, "initial" + many);
  svg += autoc.legend(1, finalStyle, "final" + many);
  return svg + chart::documentEnd();
}
