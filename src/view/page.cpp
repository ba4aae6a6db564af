#include "view/page.h"

#include <cstdint>

#include "chart/svg.h"
#include "io/json.h"
#include "model/report_format.h"
#include "view/page_assets.h"
#include "view/page_parts.h"

namespace {

// A report's lattice is a grid: sites of at most 14 px, 1 px apart.
constexpr int sitePixels = 14;
constexpr int siteGap = 1;

// The net current chart is drawn twice, the page showing one: wide for a
// desk, and narrow for a phone, where the wide one scaled down would make its
// tick labels too small to read.
struct ChartShape {
  const char* id;     // of the <svg>
  const char* chart;  // of its marker's and trace's ids, name-marker and name-trace
  int width;
  int height;
  double xTickStep;
};
constexpr ChartShape wideChart{"chart", "current", 900, 260, 10};
constexpr ChartShape narrowChart{"chart-narrow", "current-narrow", 380, 260, 20};

// The net current chart in the pictures' style, with a marker that the
// script moves onto the trace's points.
std::string currentChart(const Run& run, const ChartShape& shape) {
  const std::string name = shape.chart;
  chart::LineChart current(70, 40, shape.width - 100, shape.height - 90);
  chart::Series series{
      {}, chart::stroke(chart::colourRun) + " stroke-width=\"1.5\"", name + "-trace"};
  for (const StepCounts& step : run.steps)
    series.values.push_back(static_cast<double>(step.netCurrent()));
  std::string svg = "<svg id=\"" + std::string(shape.id) + "\" viewBox=\"0 0 " +
                    std::to_string(shape.width) + " " + std::to_string(shape.height) +
                    "\" font-family=\"sans-serif\" font-size=\"12\" role=\"img\" "
                    "aria-label=\"net current per step\">\n";
  svg += current.render("Net current TOT per step", "step", "net current", 0, {series},
                        shape.xTickStep);
  svg += chart::line(
      current.xAt(0), current.top(), current.xAt(0), current.bottom(),
      "id=\"" + name + "-marker\" " + chart::stroke(chart::colourB) + " stroke-width=\"2\"");
  return svg + "</svg>\n";
}

}  // namespace

PackedState packedState(const LatticeRows& rows) {
  PackedState bytes((reportSize * reportSize + 3) / 4, 0);
  std::size_t k = 0;
  for (const std::string& row : rows) {
    for (const char c : row) {
      const unsigned code = c == glyphA ? 1u : c == glyphB ? 2u : 0u;
      bytes[k / 4] = static_cast<std::uint8_t>(bytes[k / 4] | (code << (2 * (k % 4))));
      ++k;
    }
  }
  return bytes;
}

namespace {

std::string runNameOf(const Run& run) {
  return std::string(run.kind()) + " run (density " + chart::number(run.density) +
         ") of clock second " + std::to_string(run.firstSecond()) + " or " +
         std::to_string(run.secondSecond());
}

// The states, the steps' departures and the labels of the report itself, as
// the page's script reads them.
std::string runData(const Run& run) {
  std::vector<PackedState> states;
  for (const LatticeRows& state : run.states) states.push_back(packedState(state));
  std::vector<std::string> steps;
  std::vector<std::string> stateSteps;
  for (std::size_t k = 0; k <= run.steps.size(); ++k) stateSteps.push_back(std::to_string(k));
  for (const StepCounts& step : run.steps) {
    std::vector<std::string> counts;
    for (const auto& species : step.departures) {
      for (const std::int32_t count : species) counts.push_back(std::to_string(count));
    }
    counts.push_back(std::to_string(step.netCurrent()));
    steps.push_back(jsonArray(counts));
  }
  std::vector<std::string> labels;
  for (const auto& species : departureLabels) {
    for (const std::string_view label : species) labels.push_back(jsonString(bareLabel(label)));
  }
  return JsonObject()
      .field("rows", std::to_string(reportSize))
      .field("cols", std::to_string(reportSize))
      .field("palette", paletteJson())
      .field("lattice", JsonObject()
                            .field("sitePixels", std::to_string(sitePixels))
                            .field("gap", std::to_string(siteGap))
                            .text())
      .field("stateSteps", jsonArray(stateSteps))
      .field("states", codedStates(states, std::int64_t{reportSize} * reportSize))
      .field("charts", jsonArray({"[\"current\",1]", "[\"current-narrow\",1]"}))
      .field("departures", jsonArray(steps))
      .field("labels", jsonArray(labels))
      .field("total", jsonString(bareLabel(netCurrentLabel)))
      .text();
}

}  // namespace

std::string renderPage(const Report& report, const Run& run) {
  const std::string runName = runNameOf(run);
  std::string page = pageHead(runName, reportPageCss);
  page +=
      "<h1>" + chart::escaped(fileNameOf(report.name)) + ": " + chart::escaped(runName) + "</h1>\n";
  page += "<p>Clock second " + chart::escaped(describeSecond(run.firstSecond())) + " or " +
          chart::escaped(describeSecond(run.secondSecond())) +
          "; replayed, every line of the report matches.</p>\n";
  page +=
      "<div id=\"top\">\n" + latticeFrame() + "<div id=\"side\">\n" + playerControls(reportSteps);
  page +=
      "<div>Departures of this step, as the report prints them:</div>\n<div id=\"line\"></div>\n";
  page += speciesKey(countOf(report.initial, glyphA), countOf(report.initial, glyphB)) +
          "</div>\n</div>\n";
  page += currentChart(run, wideChart) + currentChart(run, narrowChart);
  endPage(page, runData(run), reportPageJs);
  return page;
}
