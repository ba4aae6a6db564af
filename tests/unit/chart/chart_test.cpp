/*
 * Checks the chart helpers from the smallest up: tick steps and labels, number and text output,
 * colours, and then the plot that maps values to picture coordinates. The plot tests call fit
 * first, because the ranges it chooses decide what x, y, axes and polyline give. Expected
 * coordinates follow from a frame whose left edge is 100, top 50, width 200 and height 100, with y
 * growing downwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "chart/palette.h"
#include "chart/svg.h"

namespace {

TEST(TickStep, IsOneTwoOrFiveTimesAPowerOfTenGivingAboutFiveTicks) {
  // The expected steps are a fifth of the span raised to the next 1, 2 or 5 times a power of ten:
  // 7 / 5 = 1.4 gives 2, and 0.3 / 5 = 0.06 gives 0.1.
  const struct {
    double span;
    double step;
  } cases[] = {{100, 20}, {99, 20}, {1, 0.2},    {0.3, 0.1},
               {7, 2},    {25, 5},  {2500, 500}, {0.04, 0.01}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(chart::tickStep(c.span), c.step) << c.span;
}

// The step sets the decimals, so 0.05 at step 0.01 has two. A residue such as -1e-17 must round to
// a plain 0.
TEST(TickLabel, HasTheDecimalsOfItsStepAndNoNegativeZero) {
  const struct {
    double value;
    double step;
    const char* label;
  } cases[] = {{40, 20, "40"},     {0.4, 0.2, "0.4"},   {0.05, 0.01, "0.05"}, {-0.0, 0.1, "0"},
               {-1e-17, 0.1, "0"}, {-0.2, 0.1, "-0.2"}, {1000, 500, "1000"}};
  for (const auto& c : cases) EXPECT_EQ(chart::tickLabel(c.value, c.step), c.label) << c.value;
}

TEST(Number, HasAtMostOneDecimal) {
  EXPECT_EQ(chart::number(70), "70");
  EXPECT_EQ(chart::number(78.08), "78.1");
  EXPECT_EQ(chart::number(-0.04), "0");
  EXPECT_EQ(chart::number(-2.5), "-2.5");
}

// The expected string is split before the b because a hex escape would otherwise swallow that
// letter as another digit.
TEST(Escaped, MakesAnyBytesSafeXml) {
  EXPECT_EQ(chart::escaped("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  EXPECT_EQ(chart::escaped("caf\xC3\xA9 \xE2\x9C\x93"), "caf\xC3\xA9 \xE2\x9C\x93");
  // Control characters and bytes that are no UTF-8 become U+FFFD, one each.
  EXPECT_EQ(chart::escaped("a\nb\x7F\xff\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(chart::text(1, 2, "<x>", "class=\"tick\""),
            "<text x=\"1\" y=\"2\" class=\"tick\">&lt;x&gt;</text>\n");
}

TEST(Palette, WritesColoursInTheFormsThePicturesUse) {
  EXPECT_EQ(chart::colourA.hex(), "#1f5fbf");
  EXPECT_EQ(chart::colourEmpty.hex(), "#eeeeee");
  EXPECT_EQ(chart::colourEmpty.shortHex(), "#eee");
  // e4 is not a doubled digit, so this colour has no three-digit form and stays long.
  EXPECT_EQ(chart::colourGrid.shortHex(), "#e4e4e4");
  EXPECT_EQ(chart::stroke(chart::colourInk), "stroke=\"#111\"");
  const std::string rules = chart::styleRules();
  EXPECT_NE(rules.find(".A{fill:#1f5fbf}"), std::string::npos);
  EXPECT_NE(rules.find(".B{fill:#d2452d}"), std::string::npos);
}

TEST(Plot, TakesInZeroAndMapsValuesOntoItsFrame) {
  chart::Plot plot(100, 50, 200, 100);
  plot.fit(0, 10, 3, 9);
  EXPECT_DOUBLE_EQ(plot.x(0), 100);
  EXPECT_DOUBLE_EQ(plot.x(10), 300);
  EXPECT_DOUBLE_EQ(plot.y(0), 150);  // 0 at the bottom, although the values start at 3
  EXPECT_DOUBLE_EQ(plot.y(10), 50);  // 9 rounded up to the tick at 10
  const std::string axes = plot.axes("t", "x", "y");
  EXPECT_NE(axes.find(">10</text>"), std::string::npos);
  // (5,5) lies halfway along both fitted ranges of 0 to 10: x is 100 + 200 / 2 = 200 and y is 150
  // - 100 / 2 = 100.
  EXPECT_EQ(plot.polyline({{0, 0}, {5, 5}}, "stroke=\"#111\"", "a<"),
            "<polyline id=\"a&lt;\" fill=\"none\" stroke=\"#111\" points=\"100,150 200,100\"/>\n");
}

// A logarithmic axis spans whole decades around its values, ticked at
// powers of ten; the other axis keeps its linear fit.
TEST(Plot, MapsALogarithmicAxisByDecades) {
  chart::Plot plot(100, 50, 200, 100);
  // 2000 to 20000 widens to 10^3 to 10^5, which puts 10^4 in the middle of the frame.
  plot.fit(2000, 20000, 0.1, 0.2, chart::Scale::logarithmic, chart::Scale::linear);
  EXPECT_DOUBLE_EQ(plot.x(1000), 100);
  EXPECT_DOUBLE_EQ(plot.x(100000), 300);
  EXPECT_NEAR(plot.x(10000), 200, 1e-9);
  EXPECT_DOUBLE_EQ(plot.y(0), 150);
  const std::string axes = plot.axes("t", "x", "y");
  for (const char* tick : {">10\u00b3</text>", ">10\u2074</text>", ">10\u2075</text>"}) {
    EXPECT_NE(axes.find(tick), std::string::npos) << tick;
  }
  // Vertical, below 1 and over more than six decades: every second one,
  // the top on a tick (10^-2 for 2e-4).
  chart::Plot rates(100, 50, 200, 100);
  // The bottom drops to 10^-12. Ticks at every second decade from there reach -4 and then -2, so
  // the top rises past 10^-3 to 10^-2, and 10^-11 gets no label.
  rates.fit(0, 1, 3e-12, 2e-4, chart::Scale::linear, chart::Scale::logarithmic);
  EXPECT_DOUBLE_EQ(rates.y(1e-12), 150);
  EXPECT_NEAR(rates.y(1e-2), 50, 1e-9);
  const std::string ticks = rates.axes("t", "x", "y");
  EXPECT_NE(ticks.find(">10\u207b\u00b9\u2070</text>"), std::string::npos);
  EXPECT_EQ(ticks.find(">10\u207b\u00b9\u00b9</text>"), std::string::npos);
}

}  // namespace
