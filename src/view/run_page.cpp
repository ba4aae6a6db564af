/*
 * Turns a recorded run into one HTML page: a heading with the command line that repeats the run,
 * the lattice player, two SVG charts with a caption, and the data its script reads. The order
 * parameter to chart is worked out once per state and handed to both the drawing and the script's
 * data, so the trace and the numbers agree. A JamChart, chosen from the particle count and lattice
 * size, decides whether values, thresholds and wording concern the whole torus or blocks of it.
 * The page is built as one string from top to bottom, and the data and scripts are appended last.
 */
#include "view/run_page.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "chart/svg.h"
#include "io/json.h"
#include "io/run_fields.h"
#include "io/template_fill.h"
#include "io/value_lists.h"
#include "model/jam_rule.h"
#include "view/page_assets.h"
#include "view/page_parts.h"

namespace {

// The value the order parameter chart draws of each state kept.
std::vector<double> chartedOrderOf(const RecordedRun& run, const JamChart& jamChart) {
  std::vector<double> values;
  for (std::size_t k = 0; k < run.states.size(); ++k)
    values.push_back(jamChart.valueOf(run.jamScore[k], run.phiMax[k]));
  return values;
}

// The arrays of steps, currents and order values run parallel to the states, so `order` must have
// one entry for each state kept. The last step given is the one requested, which a run stopped
// early does not reach.
std::string runData(const RecordedRun& run, const std::vector<double>& order) {
  const RunSettings& s = run.request.settings;
  std::vector<std::string> steps;
  std::vector<std::string> currents;
  std::vector<std::string> phi;
  char number[32];
  for (std::size_t k = 0; k < run.states.size(); ++k) {
    steps.push_back(std::to_string(run.stateSteps[k]));
    currents.push_back(std::to_string(run.currents[k]));
    // Four decimals keep the data short: 0.123456 is written as 0.1235.
    std::snprintf(number, sizeof number, "%.4f", order[k]);
    phi.push_back(number);
  }
  return JsonObject()
      .field("rows", std::to_string(s.rows))
      .field("cols", std::to_string(s.cols))
      .field("lastStep", std::to_string(run.request.steps))
      .field("palette", paletteJson())
      .field("stateSteps", jsonArray(steps))
      .field("currents", jsonArray(currents))
      .field("phi", jsonArray(phi))
      .field("states", codedStates(run.states, run.sites()))
      .field("charts", jsonArray({"[\"current\",1]", "[\"phi\",0]"}))
      .text();
}

// Net current per step per site over the steps that lead to each state.
std::vector<chart::Point> currentPoints(const RecordedRun& run) {
  std::vector<chart::Point> points;
  // Starts at the second state, as the first has no steps leading to it and its span would be
  // missing.
  for (std::size_t k = 1; k < run.states.size(); ++k) {
    // Taken from the steps themselves because the last interval can be shorter than the others. A
    // current of 600 over 10 steps on 10000 sites gives 600 / 10 / 10000 = 0.006.
    const auto span = static_cast<double>(run.stateSteps[k] - run.stateSteps[k - 1]);
    points.push_back(
        {static_cast<double>(run.stateSteps[k]),
         static_cast<double>(run.currents[k]) / span / static_cast<double>(run.sites())});
  }
  return points;
}

// A level drawn dashed across a chart, with the id it is found by.
struct Level {
  std::string id;
  double value = 0;
};

// What a chart shows beside its trace; without a jam step or levels those lines are left out.
struct ChartMarks {
  std::optional<std::int64_t> jamStep;
  std::vector<Level> levels;
};

// Draws one chart whose ids all start with `name`, so two charts on a page need different names.
// `yHigh` is the least top of the scale, not a limit: larger points raise it.
std::string stateChart(const RecordedRun& run, const std::string& name,
                       const std::vector<chart::Point>& points, double yHigh,
                       const std::string& title, const std::string& yLabel,
                       const ChartMarks& marks) {
  chart::Plot plot(70, 40, 400, 150);
  // Zero stays in the range whatever the points are. With `yHigh` 0, currents from -0.002 to 0.006
  // give just that range, while currents all above zero still start the axis at 0.
  double low = 0;
  double high = yHigh;
  for (const chart::Point& p : points) {
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  // The axis covers the steps requested, so a run stopped early leaves its right part empty.
  plot.fit(0, static_cast<double>(run.request.steps), low, high);
  std::string svg = "<svg id=\"" + name +
                    "-chart\" viewBox=\"0 0 500 240\" "
                    "font-family=\"sans-serif\" font-size=\"12\" role=\"img\" aria-label=\"" +
                    chart::escaped(title) + "\">\n";
  svg += plot.axes(title, "step", yLabel);
  for (const Level& level : marks.levels) {
    // SVG's y grows downwards, so a level above the range falls at a smaller y than the top. With
    // a scale up to 1, a threshold of 1.3 is skipped.
    if (!(plot.y(level.value) >= plot.top())) continue;  // out of reach of so few particles
    svg += chart::line(plot.left(), plot.y(level.value), plot.right(), plot.y(level.value),
                       "id=\"" + level.id + "\" " + chart::stroke(chart::colourFaint) +
                           " stroke-dasharray=\"4 3\"");
  }
  if (marks.jamStep) {
    const double x = plot.x(static_cast<double>(*marks.jamStep));
    svg += chart::line(x, plot.top(), x, plot.bottom(),
                       "id=\"" + name + "-jam\" " + chart::stroke(chart::colourFinal) +
                           " stroke-dasharray=\"5 3\" stroke-width=\"1.5\"");
    svg += chart::text(x + 4, plot.top() + 12, "\xcf\x84_jam = " + std::to_string(*marks.jamStep),
                       "class=\"tick\"");
  }
  svg += plot.polyline(points, chart::stroke(chart::colourRun) + " stroke-width=\"1.5\"",
                       name + "-trace");
  // Placed at the left edge, where step 0 lies, and given an id so that it can be moved. It comes
  // after the trace and is therefore painted over it.
  svg += chart::line(
      plot.left(), plot.top(), plot.left(), plot.bottom(),
      "id=\"" + name + "-marker\" " + chart::stroke(chart::colourB) + " stroke-width=\"2\"");
  return svg + "</svg>\n";
}

// The choices that are not nelvar's (their option's default), as the options name them.
std::string choicesOf(const RunSettings& s, const std::string& before, const std::string& between) {
  // The names must match entries of runFields(), since the lookup below is dereferenced without a
  // test.
  const std::pair<const char*, std::string> chosen[] = {{"--fill", nameOf(s.fill)},
                                                        {"--generator", nameOf(s.generator)},
                                                        {"--start", nameOf(s.start)}};
  std::string out;
  for (const auto& [option, name] : chosen) {
    if (name == fieldNamed(runFields(), option)->one.fallback) continue;
    out += before;
    // Skips the two dashes, which `before` supplies where they are wanted: ", " and " " write ",
    // fill NAME" for the heading, " --" and " " write " --fill NAME" for the command line.
    out += option + 2;
    out += between;
    out += name;
  }
  return out;
}

// Plain text, not yet escaped: the page head escapes it for the title and the caller for the
// heading.
std::string describe(const RecordedRun& run) {
  const RunSettings& s = run.request.settings;
  return "run of clock second " + std::to_string(run.request.second) + ": density " +
         shortestDecimal(s.density) + ", bias " + shortestDecimal(s.bias) + ", " +
         std::to_string(s.rows) + " \xc3\x97 " + std::to_string(s.cols) + ", " +
         std::to_string(run.request.steps) + " steps" + choicesOf(s, ", ", " ");
}

// The scan takes the length either whole or in two parts, and the form given is kept because it
// sets the measuring window. For 1000 steps with a warmup of 900 this writes --warmup 900
// --measure 100.
std::string stepsOption(const RunRequest& request) {
  if (!request.warmup) return " --steps " + std::to_string(request.steps);
  return " --warmup " + std::to_string(*request.warmup) + " --measure " +
         std::to_string(request.steps - *request.warmup);
}

// The scan's command line for the same run, with its sampling at the states kept.
std::string scanLine(const RecordedRun& run) {
  // Whatever changes the run has to appear here, or the line would name another one. The thread
  // count is left out, as the run is the same for any.
  const RunSettings& s = run.request.settings;
  return "nelvar-scan --first-second " + std::to_string(run.request.second) +
         " --runs 1 --density " + shortestDecimal(s.density) + " --bias " +
         shortestDecimal(s.bias) + " --size " + std::to_string(s.rows) + "x" +
         std::to_string(s.cols) + stepsOption(run.request) + choicesOf(s, " --", " ") +
         " --sample-every " + std::to_string(run.request.every) + " --series run.csv";
}

// The slider's last state is an index, one less than the count. The run needs at least one state,
// or the subtraction would wrap around; recordRun keeps the initial one even when stopped at once.
std::string controls(const RecordedRun& run) {
  return playerControls(run.states.size() - 1) + "<p id=\"numbers\"></p>\n";
}

// Three significant digits, so 0.45678 reads 0.457.
std::string level(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// What the dashed lines of the order parameter chart are, for the
// particles `of` names; Phi_max is at most 1, so thresholds above it are
// named but not drawn.
std::string thresholdsNote(const JamThresholds& thresholds, const std::string& of) {
  const std::string beyond = " (\xce\xa6_max is at most 1)";
  // Free is tested first because the jammed threshold is taken to be the higher: with free at 1.1
  // and jammed at 1.4, neither line can be drawn.
  if (thresholds.free > 1) {
    return "The scan's jam thresholds" + of + " are out of reach: jammed from " +
           level(thresholds.jammed) + ", free again below " + level(thresholds.free) + beyond;
  }
  // Here free is within reach and jammed is not, as with 0.8 and 1.2, so the chart has a single
  // dashed line to explain.
  if (thresholds.jammed > 1) {
    return "The dashed line is the scan's threshold of free again" + of + ", below " +
           level(thresholds.free) + "; its jammed threshold, " + level(thresholds.jammed) +
           ", is out of reach" + beyond;
  }
  return "The dashed lines are the scan's jam thresholds" + of + ": jammed from " +
         level(thresholds.jammed) + ", free again below " + level(thresholds.free);
}

// What the order parameter chart draws, against which lines, and where the
// scan's rule first found the run jammed.
std::string orderCaption(const RecordedRun& run, const JamChart& jamChart, bool jammed) {
  const std::int64_t particles = run.particlesA + run.particlesB;
  const std::string every = std::to_string(run.request.every);
  // Worded to follow a semicolon, which is why the sentence without a jam starts in lower case.
  // Both forms end on the threshold that the caption has just named.
  const std::string verdict =
      jammed ? "\xcf\x84_jam is the step where the mean of three samples, one every " + every +
                   " steps, first reaches it."
             : "no mean of three samples, one every " + every + " steps, reaches it.";
  // Comes before the wording on thresholds, which speaks of a number of particles.
  if (particles == 0) return "<p>Without particles there is no jam; " + verdict + "</p>\n";
  if (jamChart.wholeTorus) {
    return "<p>" +
           thresholdsNote(jamChart.thresholds, " for " + std::to_string(particles) + " particles") +
           "; " + verdict + "</p>\n";
  }
  // In blocks the thresholds belong to the blocks' mean particle count, so the caption names that
  // count instead of the run's total.
  return "<p>The jams of a large torus cancel each other's modes over the whole, so the scan's "
         "jam rule reads \xce\xa6_max in blocks (cut twice, the second cut half a block on), "
         "and the chart draws the " +
         jamChart.name() + ", as the rule ranks them. " +
         thresholdsNote(jamChart.thresholds, " for a block of " +
                                                 std::to_string(jamChart.blockParticles) +
                                                 " particles, the blocks' mean") +
         " (a block of fewer particles, whose thresholds are higher, is drawn in their "
         "proportion); " +
         verdict + "</p>\n";
}

std::string charts(const RecordedRun& run, const JamChart& jamChart,
                   const std::vector<double>& order) {
  std::vector<chart::Point> phi;
  for (std::size_t k = 0; k < run.states.size(); ++k)
    phi.push_back({static_cast<double>(run.stateSteps[k]), order[k]});
  // Found once and passed to both charts and the caption, so all three agree on whether and where
  // the run jammed.
  const std::optional<std::int64_t> jam = firstJamOf(run);
  // A top of 0 leaves the scale to the currents, which may be tiny or negative; no level is drawn.
  std::string svg = stateChart(run, "current", currentPoints(run), 0,
                               "Net current per step per site", "current per site", {jam, {}});
  const JamThresholds& thresholds = jamChart.thresholds;
  const std::string title = jamChart.wholeTorus ? "Order parameter \xce\xa6_max" : jamChart.name();
  const std::string axis = jamChart.wholeTorus ? "\xce\xa6_max" : "block \xce\xa6_max";
  // A top of 1 shows the whole reach of the order parameter, so that charts of different runs
  // compare. Thresholds above the scale are dropped by stateChart, in line with what the caption
  // says.
  svg += stateChart(run, "phi", phi, 1, title, axis,
                    {jam, {{"phi-jammed", thresholds.jammed}, {"phi-free", thresholds.free}}});
  return svg + orderCaption(run, jamChart, jam.has_value());
}

}  // namespace

std::string renderRunPage(const RecordedRun& run) {
  const std::string name = describe(run);
  std::string page = pageHead(name, runPageCss);
  page += "<h1>nelvar: " + chart::escaped(name) + "</h1>\n";
  page += "<p>A state kept every " + std::to_string(run.request.every) +
          " steps. The scan's run of these parameters, step for step: <code>" +
          chart::escaped(scanLine(run)) + "</code></p>\n";
  // Opens the block that holds the lattice and the side column; both are closed together after the
  // charts.
  page += "<div id=\"top\">\n" + latticeFrame();
  // Built from both species together, as the thresholds depend on the particles and the lattice's
  // size.
  const JamChart jamChart = JamChart::of(run.particlesA + run.particlesB, run.request.settings.rows,
                                         run.request.settings.cols);
  const std::vector<double> order = chartedOrderOf(run, jamChart);
  page += "<div id=\"side\">\n" + controls(run) + speciesKey(run.particlesA, run.particlesB) +
          charts(run, jamChart, order) + "</div>\n</div>\n";
  // The script names the value it shows; the escape is its own spelling of Phi.
  const std::string orderName =
      jamChart.wholeTorus ? "\\u03a6_max" : "\\u03a6_max of the most ordered block";
  // The placeholder in the script is filled before the script is appended, so the name it shows
  // fits the chart's choice of torus or blocks.
  endPage(page, runData(run, order), filledTemplate(runPageJs, {{"ORDER_NAME", orderName}}));
  return page;
}
