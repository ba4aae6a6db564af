#include "scan/committor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// Nuclei of 12 and 30 on 32 x 32 at 0.2, 9 runs each: within 120 steps 1
// of the 12s reaches 80, 7 fall below 8 and 1 is undecided; 3 of the 30s
// reach and 6 are undecided.
ScanPlan plan() {
  return ScanPlan({0.2}, {0.9}, {{32, 32}}, 9, 1700000000, {RunWindow::ofSteps(120)},
                  {Start::nucleusOf(12), Start::nucleusOf(30)});
}

CommittorRule rule() {
  CommittorRule r;
  r.sizes = {12, 30};
  r.basin = 8;
  r.target = 80;
  r.every = 3;
  return r;
}

// The workers take the runs in any order; the lines are those of the runs
// one at a time, on any thread count, with every run reported done.
TEST(Threads, CommittorLinesAreTheRunsOneByOneOnAnyThreadCount) {
  RunChoices choices;
  choices.fill = Fill::canonical;
  const std::atomic<bool> go{false};
  std::vector<CommittorLine> serial;
  for (std::uint64_t p = 0; p < plan().pointCount(); ++p) {
    CommittorLine line;
    line.point = plan().point(p);
    for (std::int64_t k = 0; k < 9; ++k) {
      const std::optional<CommittorRun> run =
          committorRun(line.point, 1700000000 + k, choices, rule(), go);
      ASSERT_TRUE(run);
      EXPECT_TRUE(run->step % 3 == 0 || run->step == 120) << run->step;
      ++line.runs;
      line.reached += run->outcome == CommittorOutcome::reached ? 1 : 0;
      line.undecided += run->outcome == CommittorOutcome::undecided ? 1 : 0;
    }
    serial.push_back(line);
  }
  EXPECT_EQ(serial[0].reached, 1);
  EXPECT_EQ(serial[0].undecided, 1);
  EXPECT_EQ(serial[1].reached, 3);
  EXPECT_EQ(serial[1].undecided, 6);
  for (const int threads : {1, 6}) {
    std::uint64_t reported = 0;
    const auto lines = runCommittor(
        plan(), choices, rule(), threads, [&](std::uint64_t done) { reported = done; }, go);
    ASSERT_TRUE(lines);
    EXPECT_EQ(reported, 18u);
    ASSERT_EQ(lines->size(), serial.size());
    for (std::size_t k = 0; k < serial.size(); ++k) {
      EXPECT_EQ((*lines)[k].point.start, serial[k].point.start);
      EXPECT_EQ((*lines)[k].reached, serial[k].reached) << threads;
      EXPECT_EQ((*lines)[k].undecided, serial[k].undecided) << threads;
      EXPECT_EQ((*lines)[k].runs, 9);
    }
  }
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(runCommittor(
      plan(), choices, rule(), 4, [](std::uint64_t) {}, stop));
}

}  // namespace
