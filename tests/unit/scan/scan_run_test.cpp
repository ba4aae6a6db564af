// A scan's runs as the jam rule judges them, on tori where the modes alone
// would not.
#include "scan/scan_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

// The notebook's torus, 16 x 16 at density 0.6 for 900 + 100 steps: at bias
// 0.9 a jam that holds most particles hops at 0.2 to 0.5 of a random state's
// rate and no mode stands out of it; at bias 0.6 a gas of that density,
// which percolates as well, hops at 0.73 and more and stays free, sampled at
// the default every 150 steps or every 10, where its net velocity would be
// all noise.
TEST(JamRule, ADenseJamOnATinyTorusIsJammedAndADenseGasIsNot) {
  const std::atomic<bool> stop{false};
  const struct {
    double bias = 0;
    std::int64_t second = 0;
    std::optional<int> every;
    bool jammed = false;
  } cases[] = {{0.9, 1700000000, std::nullopt, true}, {0.9, 1700000001, std::nullopt, true},
               {0.9, 1700000001, 10, true},           {0.6, 1700000000, std::nullopt, false},
               {0.6, 1700000000, 10, false},          {0.6, 1700000001, 10, false},
               {0.6, 1700000002, 10, false}};
  for (const auto& c : cases) {
    const ScanPoint point{0.6, c.bias, {16, 16}, {900, 100}, Start::random};
    RunChoices choices;
    choices.sampleEvery = c.every;
    RunResult result;
    ASSERT_TRUE(runOnce(point, c.second, choices, {}, stop, result));
    EXPECT_EQ(result.jammed, c.jammed)
        << c.bias << " " << c.second << " every " << c.every.value_or(150) << ", blocked "
        << measuresOf(result, point).blocked;
  }
}

}  // namespace
