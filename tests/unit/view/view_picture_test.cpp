/*
 * Checks the SVG text that `renderPicture` makes from one or more reports read by `readText`. The
 * helpers pick the SVG apart with plain searches and regular expressions, not an XML parser, so
 * the tests depend on the ids, the attribute order and the tag spelling the renderer writes.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/view_support.h"
#include "view/picture.h"
#include "view/report_reader.h"

namespace {

int matches(const std::string& text, const std::string& pattern) {
  // A named regex, because the iterators keep a pointer to it while `std::distance` walks them.
  const std::regex re(pattern);
  return static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

std::string group(const std::string& svg, const std::string& id) {
  // The cut ends at the first "</g>", so it holds a whole group only if no other group is nested
  // in it. A missing id gives an empty string, in which nothing matches.
  const std::size_t start = svg.find("<g id=\"" + id + "\">");
  return start == std::string::npos ? "" : svg.substr(start, svg.find("</g>", start) - start);
}

std::vector<double> pointYs(const std::string& svg, const std::string& id) {
  std::smatch found;
  std::vector<double> ys;
  // `[^>]*` keeps the search inside the tag that carries the id. The points are "x,y" pairs parted
  // by blanks: "12,34.5" gives 34.5. No such element gives an empty vector, which the size checks
  // then catch.
  if (!std::regex_search(svg, found, std::regex("id=\"" + id + "\"[^>]* points=\"([^\"]*)\"")))
    return ys;
  std::istringstream points(found[1].str());
  for (std::string point; points >> point;)
    ys.push_back(std::stod(point.substr(point.find(',') + 1)));
  return ys;
}

TEST(Picture, DrawsOneSquarePerParticleOfItsSpeciesAndOnePointPerStep) {
  const Report dense = readText(goldenText("dense"));
  const std::string svg = renderPicture({dense});
  for (const auto& [id, rows] :
       {std::pair{"initial-lattice", dense.initial}, std::pair{"final-lattice", dense.final}}) {
    EXPECT_EQ(matches(group(svg, id), "<rect class=\"A\""), countOf(rows, 'A')) << id;
    EXPECT_EQ(matches(group(svg, id), "<rect class=\"B\""), countOf(rows, 'B')) << id;
  }
  // One point for each of the steps 0 to 99.
  EXPECT_EQ(pointYs(svg, "current-0").size(), 100u);
  EXPECT_EQ(pointYs(svg, "favoured").size(), 100u);
  EXPECT_EQ(pointYs(svg, "autocorrelation-final").size(), 29u);
  // A single report gets no mean curve.
  EXPECT_EQ(matches(svg, "id=\"current-mean\""), 0);
}

TEST(Picture, SeveralReportsGetTheirMeanInBold) {
  const Report dense = readText(goldenText("dense"));
  const Report sparse = readText(goldenText("sparse"));
  const std::string svg = renderPicture({dense, sparse});
  const std::vector<double> first = pointYs(svg, "current-0");
  const std::vector<double> second = pointYs(svg, "current-1");
  const std::vector<double> mean = pointYs(svg, "current-mean");
  ASSERT_EQ(mean.size(), 100u);
  // The vertical scale is linear, so the mean's points lie midway.
  for (std::size_t k = 0; k < mean.size(); ++k)
    EXPECT_NEAR(mean[k], (first[k] + second[k]) / 2, 0.1) << k;
  EXPECT_EQ(matches(svg, "mean of 2 reports"), 1);
  EXPECT_EQ(matches(svg, "each of 2 reports"), 1);
}

TEST(Picture, EscapesFileNames) {
  Report dense = readText(goldenText("dense"));
  // The name holds the characters that would end a tag or an attribute, or start an entity.
  dense.name = "a<b>&\"c\".txt";
  const std::string svg = renderPicture({dense});
  EXPECT_EQ(svg.find("a<b>"), std::string::npos);
  EXPECT_NE(svg.find("a&lt;b&gt;&amp;&quot;c&quot;.txt"), std::string::npos);
}

TEST(Picture, TitlesWithTheFileNameAndSaysWhichWayTheDirectionsPoint) {
  Report dense = readText(goldenText("dense"));
  dense.name = "/a/rather/long/folder/of/saved/runs/of/the/dense/build/run.txt";
  const std::string svg = renderPicture({dense});
  EXPECT_NE(svg.find(">nelvar: run.txt</text>"), std::string::npos);
  EXPECT_EQ(svg.find("/a/rather"), std::string::npos);
  // An N departure raises a particle's row index (the reader's row sum rule counts N - S), so N
  // points down the picture.
  EXPECT_NE(svg.find("N (down)"), std::string::npos);
  EXPECT_NE(svg.find("O (west, left)"), std::string::npos);
}

TEST(Picture, EveryTextIsWellFormedUtf8) {
  Report dense = readText(goldenText("dense"));
  // 0xff never occurs in UTF-8, and 0xc3 needs a continuation byte but is followed by a dot. Each
  // becomes its own U+FFFD, the bytes EF BF BD.
  dense.name = "run\xff\xc3.txt";
  const std::string svg = renderPicture({dense});
  EXPECT_EQ(svg.find('\xff'), std::string::npos);
  EXPECT_NE(svg.find("run\xEF\xBF\xBD\xEF\xBF\xBD.txt"), std::string::npos);
}

TEST(Picture, TheCurrentAxisStartsAtZeroForSparseAsForDense) {
  for (const char* kind : {"dense", "sparse"}) {
    const std::string svg = renderPicture({readText(goldenText(kind))});
    // The slice runs from the chart's title to the end of its group, so a 0 on another chart's
    // axis does not count. Without the title, `substr` throws and the test fails.
    const std::size_t start = svg.find("Net current TOT per step");
    const std::string current = svg.substr(start, svg.find("</g>", start) - start);
    EXPECT_NE(current.find("text-anchor=\"end\">0</text>"), std::string::npos) << kind;
  }
}

}  // namespace
