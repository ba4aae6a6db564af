#include "scan/scan_picture.h"

#include <algorithm>
#include <cmath>

#include "chart/palette.h"
#include "chart/svg.h"
#include "io/value_lists.h"

namespace {

constexpr int pictureWidth = 1000;
constexpr double headerHeight = 70;
constexpr double rowHeight = 330;

// A mean with its standard error: a dot and a bar with caps.
std::string meanWithError(const chart::Plot& plot, chart::Point mean, double error,
                          const std::string& colour) {
  const double px = plot.x(mean.x);
  const std::string stroke = "stroke=\"" + colour + "\" stroke-width=\"1.2\"";
  std::string svg;
  if (error > 0) {
    const double low = plot.y(mean.y - error);
    const double high = plot.y(mean.y + error);
    svg += chart::line(px, low, px, high, stroke);
    svg += chart::line(px - 3, low, px + 3, low, stroke);
    svg += chart::line(px - 3, high, px + 3, high, stroke);
  }
  return svg + "<circle cx=\"" + chart::number(px) + "\" cy=\"" + chart::number(plot.y(mean.y)) +
         "\" r=\"2.5\" fill=\"" + colour + "\"/>\n";
}

std::string sizeName(const TorusSize& size) {
  return std::to_string(size.rows) + " \u00d7 " + std::to_string(size.cols);
}

}  // namespace

std::vector<bool> chartedDensities(std::size_t densityCount) {
  constexpr std::size_t most = 5;
  std::vector<bool> charted(densityCount, densityCount <= most);
  if (densityCount > most) {
    for (std::size_t k = 0; k < most; ++k) charted[k * (densityCount - 1) / (most - 1)] = true;
  }
  return charted;
}

void Moments::add(double value) {
  ++count;
  const double delta = value - mean;
  mean += delta / static_cast<double>(count);
  squares += delta * (value - mean);
}

double Moments::standardError() const {
  if (count < 2) return 0;
  const double n = static_cast<double>(count);
  return std::sqrt(squares / (n - 1) / n);
}

ScanPicture::ScanPicture(const ScanPlan& plan, int steps)
    : plan_(plan),
      steps_(steps),
      charted_(chartedDensities(plan.densities().size())),
      chartedSlot_(plan.densities().size(), 0),
      velocity_(static_cast<std::size_t>(plan.pointCount())),
      currentPerSite_(static_cast<std::size_t>(plan.pointCount())) {
  for (std::size_t k = 0; k < charted_.size(); ++k) {
    chartedSlot_[k] = chartedCount_;
    if (charted_[k]) ++chartedCount_;
  }
  const std::size_t groups = plan.biases().size() * plan.sizes().size();
  traces_.assign(
      groups * chartedCount_,
      {0, std::vector<std::int64_t>(static_cast<std::size_t>(currentBinCount(steps)), 0)});
}

void ScanPicture::add(const RunResult& result) {
  const auto pointIndex = static_cast<std::size_t>(plan_.pointOfRun(result.run));
  const ScanPoint point = plan_.point(pointIndex);
  const RunMeasures measures = measuresOf(result, point);
  velocity_[pointIndex].add(measures.velocity);
  currentPerSite_[pointIndex].add(measures.currentPerSite);
  const std::size_t densityIndex = pointIndex % plan_.densities().size();
  if (!charted_[densityIndex] || result.currentBins.empty()) return;
  const std::size_t group = pointIndex / plan_.densities().size();
  CurrentTrace& runs = traces_[group * chartedCount_ + chartedSlot_[densityIndex]];
  ++runs.runs;
  for (std::size_t b = 0; b < runs.binSums.size(); ++b) runs.binSums[b] += result.currentBins[b];
}

std::string ScanPicture::renderRow(std::size_t group, double top) const {
  const double directionBias = plan_.biases()[group % plan_.biases().size()];
  const TorusSize& size = plan_.sizes()[group / plan_.biases().size()];
  const std::string name = sizeName(size) + ", bias " + shortestDecimal(directionBias);
  const std::string rowId = "row-" + std::to_string(group);
  std::string svg = "<g id=\"" + rowId + "\">\n";
  svg += chart::text(40, top + 20, name, "class=\"title\" font-size=\"15\"");
  // The fundamental diagram: velocity and current against the density.
  svg += againstDensity(velocity_, group, {90, top + 62}, "Velocity per particle", "mean velocity",
                        "velocity-" + rowId);
  svg += againstDensity(currentPerSite_, group, {410, top + 62}, "Current per site", "mean current",
                        "current-" + rowId);
  svg += currentTraces(group, {740, top + 62}, rowId);
  return svg + "</g>\n";
}

std::string ScanPicture::againstDensity(const std::vector<Moments>& moments, std::size_t group,
                                        chart::Point corner, const std::string& title,
                                        const std::string& yLabel, const std::string& id) const {
  const std::size_t densityCount = plan_.densities().size();
  chart::Plot plot(corner.x, corner.y, 230, 190);
  double low = 0;
  double high = 0;
  std::vector<std::pair<double, const Moments*>> points;
  for (std::size_t d = 0; d < densityCount; ++d) {
    const Moments& m = moments[group * densityCount + d];
    if (m.count == 0) continue;
    points.emplace_back(plan_.densities()[d], &m);
    low = std::min(low, m.mean - m.standardError());
    high = std::max(high, m.mean + m.standardError());
  }
  std::sort(points.begin(), points.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  plot.fit(0, 1, low, high);
  std::string svg = "<g class=\"chart\">\n" + plot.axes(title, "density", yLabel);
  std::vector<chart::Point> line;
  line.reserve(points.size());
  for (const auto& [density, m] : points) line.push_back({density, m->mean});
  const std::string ink = chart::colourInk.shortHex();
  svg += plot.polyline(line, "stroke=\"" + ink + "\" stroke-width=\"1.5\"", id);
  for (const auto& [density, m] : points) {
    svg += meanWithError(plot, {density, m->mean}, m->standardError(), ink);
  }
  return svg + "</g>\n";
}

std::vector<chart::Point> ScanPicture::meanTrace(const CurrentTrace& runs) const {
  std::vector<chart::Point> points;
  const std::int64_t bins = currentBinCount(steps_);
  for (std::int64_t b = 0; b < bins; ++b) {
    const std::int64_t first = firstStepOfBin(b, steps_);
    const std::int64_t width = firstStepOfBin(b + 1, steps_) - first;
    const double mean = static_cast<double>(runs.binSums[static_cast<std::size_t>(b)]) /
                        static_cast<double>(runs.runs) / static_cast<double>(width);
    points.push_back({static_cast<double>(first) + static_cast<double>(width - 1) / 2, mean});
  }
  return points;
}

std::string ScanPicture::currentTraces(std::size_t group, chart::Point corner,
                                       const std::string& rowId) const {
  chart::Plot plot(corner.x, corner.y, 230, 190);
  double low = 0;
  double high = 0;
  std::vector<std::pair<std::size_t, std::vector<chart::Point>>> lines;
  for (std::size_t d = 0; d < plan_.densities().size(); ++d) {
    if (!charted_[d]) continue;
    const CurrentTrace& runs = traces_[group * chartedCount_ + chartedSlot_[d]];
    if (runs.runs == 0) continue;
    lines.emplace_back(d, meanTrace(runs));
    for (const chart::Point& p : lines.back().second) {
      low = std::min(low, p.y);
      high = std::max(high, p.y);
    }
  }
  plot.fit(0, steps_, low, high);
  std::string svg =
      "<g class=\"chart\">\n" + plot.axes("Net current per step", "step", "mean net current");
  if (!lines.empty()) {
    svg += chart::text(plot.left(), plot.bottom() + 60, "density", "class=\"tick\"");
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string style =
        chart::stroke(chart::seriesColours[k % std::size(chart::seriesColours)]) +
        " stroke-width=\"1.5\"";
    const std::string density = shortestDecimal(plan_.densities()[lines[k].first]);
    std::string id = "trace-";
    id += rowId;
    id += "-";
    id += density;
    svg += plot.polyline(lines[k].second, style, id);
    // Three entries to a legend line.
    const std::size_t legendLine = k / 3;
    const double legendY = plot.bottom() + 56 + 14 * static_cast<double>(legendLine);
    const double x = plot.left() + 50 + 62 * static_cast<double>(k % 3);
    svg += chart::line(x, legendY, x + 16, legendY, style);
    svg += chart::text(x + 20, legendY + 4, density, "class=\"tick\"");
  }
  return svg + "</g>\n";
}

std::string ScanPicture::render(const std::string& caption) const {
  const std::size_t groups = plan_.biases().size() * plan_.sizes().size();
  const auto height = static_cast<int>(headerHeight + rowHeight * static_cast<double>(groups));
  std::string svg = chart::documentStart(pictureWidth, height);
  svg += chart::text(40, 34, "nelvar-scan: " + caption, "class=\"title\" font-size=\"18\"");
  svg += chart::text(40, 56,
                     "Means over the runs of each point, bars one standard error; velocity and "
                     "current over the last tenth of the steps.",
                     "class=\"tick\"");
  for (std::size_t g = 0; g < groups; ++g) {
    svg += renderRow(g, headerHeight + rowHeight * static_cast<double>(g));
  }
  return svg + chart::documentEnd();
}
