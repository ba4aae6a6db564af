#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int pictureWidth = 1000;
constexpr int pictureHeight = 980;
constexpr const char* colourA = "#1f5fbf";
constexpr const char* colourB = "#d2452d";
constexpr const char* colourEmpty = "#eeeeee";

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out = text;
  if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
  return out == "-0" ? "0" : out;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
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
        out += "&quot;";
        break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

std::string text(double x, double y, const std::string& content,
                 const std::string& attributes = "") {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\"" +
         (attributes.empty() ? "" : " " + attributes) + ">" + escaped(content) + "</text>\n";
}

// A tick step of 1, 2 or 5 times a power of ten giving about five ticks.
double tickStep(double span) {
  const double raw = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10 * power;
}

struct Series {
  std::vector<double> values;
  std::string style;  // stroke attributes
  std::string id;
};

// A line chart with labelled axes and ticks; x runs over the series' indices.
class LineChart {
 public:
  LineChart(double left, double top, double width, double height)
      : left_(left), top_(top), width_(width), height_(height) {}

  std::string render(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                     double firstX, const std::vector<Series>& series, double xTickStep) const {
    double low = 0;
    double high = 1;
    std::size_t count = 1;
    bool first = true;
    for (const Series& s : series) {
      count = std::max(count, s.values.size());
      for (const double v : s.values) {
        low = first ? v : std::min(low, v);
        high = first ? v : std::max(high, v);
        first = false;
      }
    }
    if (high - low < 1) high = low + 1;
    const double yStep = tickStep(high - low);
    low = std::floor(low / yStep) * yStep;
    high = std::ceil(high / yStep) * yStep;
    const double lastX = firstX + static_cast<double>(count - 1);
    const auto xAt = [&](double x) {
      return left_ + (x - firstX) / std::max(1.0, lastX - firstX) * width_;
    };
    const auto yAt = [&](double y) { return top_ + height_ - (y - low) / (high - low) * height_; };

    std::string svg = "<g class=\"chart\">\n";
    svg += text(left_, top_ - 12, title, "class=\"title\"");
    const auto yTicks = static_cast<int>(std::lround((high - low) / yStep));
    for (int tick = 0; tick <= yTicks; ++tick) {
      const double y = low + tick * yStep;
      svg += "<line class=\"grid\" x1=\"" + number(left_) + "\" x2=\"" + number(left_ + width_) +
             "\" y1=\"" + number(yAt(y)) + "\" y2=\"" + number(yAt(y)) + "\"/>\n";
      svg += text(left_ - 6, yAt(y) + 4, number(y), "class=\"tick\" text-anchor=\"end\"");
    }
    const auto xTicks = static_cast<int>(std::floor((lastX - firstX) / xTickStep + 1e-9));
    for (int tick = 0; tick <= xTicks; ++tick) {
      const double x = firstX + tick * xTickStep;
      svg += "<line class=\"axis\" x1=\"" + number(xAt(x)) + "\" x2=\"" + number(xAt(x)) +
             "\" y1=\"" + number(top_ + height_) + "\" y2=\"" + number(top_ + height_ + 5) +
             "\"/>\n";
      svg += text(xAt(x), top_ + height_ + 18, number(x), "class=\"tick\" text-anchor=\"middle\"");
    }
    svg += "<path class=\"axis\" d=\"M" + number(left_) + " " + number(top_) + "V" +
           number(top_ + height_) + "H" + number(left_ + width_) + "\"/>\n";
    svg += text(left_ + width_ / 2, top_ + height_ + 36, xLabel,
                "class=\"label\" text-anchor=\"middle\"");
    svg += text(left_ - 48, top_ + height_ / 2, yLabel,
                "class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 " +
                    number(left_ - 48) + " " + number(top_ + height_ / 2) + ")\"");
    for (const Series& s : series) {
      std::string points;
      for (std::size_t k = 0; k < s.values.size(); ++k) {
        points += (k == 0 ? "" : " ") + number(xAt(firstX + static_cast<double>(k))) + "," +
                  number(yAt(s.values[k]));
      }
      svg += "<polyline" + (s.id.empty() ? "" : " id=\"" + s.id + "\"") + " fill=\"none\" " +
             s.style + " points=\"" + points + "\"/>\n";
    }
    return svg + "</g>\n";
  }

  // A legend entry above the chart, at the right of its title.
  std::string legend(int row, const std::string& style, const std::string& label) const {
    const double x = left_ + width_ - 190;
    const double y = top_ - 34 + 15 * row;
    return "<line x1=\"" + number(x) + "\" x2=\"" + number(x + 22) + "\" y1=\"" + number(y) +
           "\" y2=\"" + number(y) + "\" " + style + "/>\n" +
           text(x + 28, y + 4, label, "class=\"tick\"");
  }

 private:
  double left_;
  double top_;
  double width_;
  double height_;
};

std::string latticePanel(const LatticeRows& rows, double left, double top, const std::string& id,
                         const std::string& title) {
  constexpr double site = 10;
  std::string svg = "<g id=\"" + id + "\">\n";
  svg += text(left, top - 10,
              title + ": " + std::to_string(countOf(rows, 'A')) + " A, " +
                  std::to_string(countOf(rows, 'B')) + " B",
              "class=\"title\"");
  svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) +
         "\" width=\"300\" height=\"300\" fill=\"" + colourEmpty + "\"/>\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      const char glyph = rows[i][j];
      if (glyph == ' ') continue;
      svg += "<rect class=\"" + std::string(1, glyph) + "\" x=\"" +
             number(left + site * static_cast<double>(j)) + "\" y=\"" +
             number(top + site * static_cast<double>(i)) + "\" width=\"9\" height=\"9\"/>\n";
    }
  }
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

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(pictureWidth) +
         "\" height=\"" + std::to_string(pictureHeight) + "\" viewBox=\"0 0 " +
         std::to_string(pictureWidth) + " " + std::to_string(pictureHeight) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg +=
      "<style>.A{fill:" + std::string(colourA) + "}.B{fill:" + colourB +
      "}.title{font-size:14px;font-weight:bold}.tick{font-size:11px;fill:#333}"
      ".label{font-size:12px;fill:#111}.grid{stroke:#e4e4e4}.axis{stroke:#444;fill:none}</style>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += text(40, 34,
              "nelvar: " + first.name + (n == 1 ? "" : " and " + std::to_string(n - 1) + " more"),
              "class=\"title\" font-size=\"18\"");

  svg += latticePanel(first.initial, 40, 80, "initial-lattice", "Initial lattice");
  svg += latticePanel(first.final, 380, 80, "final-lattice", "Final lattice");
  svg +=
      "<g id=\"species-legend\">\n<rect class=\"A\" x=\"720\" y=\"90\" width=\"12\" "
      "height=\"12\"/>\n" +
      text(740, 101, "A: hops mostly N (down) and E") +
      "<rect class=\"B\" x=\"720\" y=\"112\" width=\"12\" height=\"12\"/>\n" +
      text(740, 123, "B: hops mostly S (up) and O") +
      "<rect x=\"720\" y=\"134\" width=\"12\" height=\"12\" fill=\"" + colourEmpty +
      "\" stroke=\"#bbb\"/>\n" + text(740, 145, "empty site") + "</g>\n";
  svg += text(720, 180, "Lattices of " + first.name + ",", "class=\"tick\"");
  svg += text(720, 196, "row 0 at the top, column 0 at the left.", "class=\"tick\"");

  // Net current: every report faint, the mean bold when there are several.
  const LineChart current(90, 450, 860, 200);
  std::vector<Series> currents;
  const std::string faint = n == 1 ? "stroke=\"#222\" stroke-width=\"1.5\""
                                   : "stroke=\"#888\" stroke-opacity=\"0.45\" stroke-width=\"1\"";
  for (std::size_t r = 0; r < n; ++r) {
    Series s{{}, faint, "current-" + std::to_string(r)};
    for (const StepCounts& step : reports[r].steps) s.values.push_back(step.netCurrent);
    currents.push_back(s);
  }
  if (n > 1) {
    currents.push_back({meanOf(reports, reportSteps,
                               [](const Report& r, std::size_t k) {
                                 return static_cast<double>(r.steps[k].netCurrent);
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
  const LineChart moves(90, 760, 380, 160);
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
  const LineChart autoc(580, 760, 370, 160);
  const std::string initialStyle = "stroke=\"#555\" stroke-width=\"2\" stroke-dasharray=\"5 3\"";
  const std::string finalStyle = "stroke=\"#c07a00\" stroke-width=\"2\"";
  const auto shifted = [&reports](bool final) {
    return meanOf(reports, reportShifts - 1, [final](const Report& r, std::size_t k) {
      return static_cast<double>(
          (final ? r.finalAutocorrelation : r.initialAutocorrelation)[k + 1]);
    });
  };
  svg += autoc.render("Autocorrelation",
                      "diagonal shift d (at d = 0: " +
                          std::to_string(first.initialAutocorrelation[0]) + " particles)",
                      "autocorrelation", 1,
                      {{shifted(false), initialStyle, "autocorrelation-initial"},
                       {shifted(true), finalStyle, "autocorrelation-final"}},
                      4);
  svg += autoc.legend(0, initialStyle, "initial" + many);
  svg += autoc.legend(1, finalStyle, "final" + many);
  return svg + "</svg>\n";
}
