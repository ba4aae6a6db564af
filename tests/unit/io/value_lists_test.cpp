// The lists of values the tools read: numbers, ranges and sizes, and the
// shortest decimal that reads back as the same double.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/value_lists.h"

namespace {

TEST(ValueLists, ValuesRangesAndSizes) {
  std::string error;
  // -1 can never be a valid probability, so a refused list fails its comparison instead of reading
  // an empty optional.
  const auto list = [&error](const std::string& text) {
    return parseProbabilityList(text, error).value_or(std::vector<double>{-1});
  };
  EXPECT_EQ(list("0.5"), std::vector<double>({0.5}));
  EXPECT_EQ(list("0:1:0.25,0.9"), std::vector<double>({0, 0.25, 0.5, 0.75, 1, 0.9}));
  // Adding 0.1 three times in doubles gives 0.30000000000000004, so the entries have to equal the
  // decimals as written, not a running sum.
  EXPECT_EQ(list("0.1:0.3:0.1"), std::vector<double>({0.1, 0.2, 0.3}));
  EXPECT_EQ(list("0.05:0.95:0.05").size(), 19u);
  EXPECT_EQ(list("0.05:0.95:0.05")[2], 0.15);
  EXPECT_EQ(list("0.2:0.2:0.5"), std::vector<double>({0.2}));
  EXPECT_EQ(list("1e-1"), std::vector<double>({0.1}));
  // 0:1:1e-9 has every entry in range but would make about a billion of them. The zero and
  // negative steps would never reach the end of their range.
  for (const std::string bad :
       {"", ",", "0.5,", "x", "0.5x", " 0.5", "nan", "inf", "1.01", "-0.1", "0.1:0.5",
        "0.5:0.1:0.1", "0.1:0.5:0", "0.1:0.5:-1", "0:1:1e-9", "0:2:1", "0x1p-1"}) {
    EXPECT_FALSE(parseProbabilityList(bad, error)) << bad;
  }
  const auto sizes = parseSizeList("30,17x23,1X1", error);
  ASSERT_TRUE(sizes);
  ASSERT_EQ(sizes->size(), 3u);
  EXPECT_EQ((*sizes)[1].rows, 17);
  EXPECT_EQ((*sizes)[1].cols, 23);
  EXPECT_EQ((*sizes)[2].cols, 1);
  for (const std::string bad : {"", "0", "-3", "3x", "x3", "3x0", "1.5", "3x4x5", "3,,4"}) {
    EXPECT_FALSE(parseSizeList(bad, error)) << bad;
  }
  EXPECT_EQ(shortestDecimal(0.1), "0.1");
  EXPECT_EQ(shortestDecimal(1.0), "1");
  EXPECT_EQ(shortestDecimal(0.1 + 0.2), "0.30000000000000004");
}

TEST(ValueLists, WholeListsAndSizeRanges) {
  std::string error;
  EXPECT_EQ(parseWholeList("1000,10000", 1, 100000, error),
            std::vector<std::int64_t>({1000, 10000}));
  EXPECT_EQ(parseWholeList("0:300:100,32:256:x2", 0, 100000, error),
            std::vector<std::int64_t>({0, 100, 200, 300, 32, 64, 128, 256}));
  // The end of a range need not be hit: 3, 30, and then 300 would pass 100.
  EXPECT_EQ(parseWholeList("3:100:x10", 0, 100000, error), std::vector<std::int64_t>({3, 30}));
  // A factor of 1 and a step of 0 make no progress, and 5:1:1 runs backwards.
  for (const std::string bad : {"0", "5:1:1", "1:5:x1", "1:5:0", "1:5", "x"}) {
    EXPECT_FALSE(parseWholeList(bad, 1, 100000, error).has_value()) << bad;
    EXPECT_NE(error, "") << bad;
  }
  // The range yields the squares 32, 64 and 128, so 17x23 is the fourth entry.
  const std::optional<std::vector<TorusSize>> sizes = parseSizeList("32:128:x2,17x23", error);
  ASSERT_TRUE(sizes.has_value()) << error;
  ASSERT_EQ(sizes->size(), 4u);
  EXPECT_EQ((*sizes)[2].rows, 128);
  EXPECT_EQ((*sizes)[2].cols, 128);
  EXPECT_EQ((*sizes)[3].cols, 23);
}

}  // namespace
