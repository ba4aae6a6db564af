// The scan's runner: runs handed over in order, batched small tori against
// runs one at a time, and a run's measures against their definitions.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/lattice.h"
#include "scan/scan_plan.h"
#include "scan/scan_run.h"
#include "scan/scan_runner.h"

namespace {

TEST(ScanRunner, HandsRunsOverInOrderAndStopsWhenTheWriterFails) {
  ScanJob job;
  job.plan = ScanPlan({0.3, 0.6}, {0.9}, {{6, 6}}, 40, 100, {RunWindow::ofSteps(5)});
  job.runs = {3, 70};
  job.threads = 4;
  const std::atomic<bool> interrupt{false};
  std::vector<std::uint64_t> seen;
  EXPECT_EQ(runScan(
                job,
                [&](FinishedRun& run) {
                  seen.push_back(run.result.run);
                  return true;
                },
                [](std::uint64_t) {}, interrupt),
            ScanEnd::finished);
  ASSERT_EQ(seen.size(), 67u);
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], 3 + k);

  seen.clear();
  EXPECT_EQ(runScan(
                job,
                [&](FinishedRun& run) {
                  seen.push_back(run.result.run);
                  return seen.size() < 10;
                },
                [](std::uint64_t) {}, interrupt),
            ScanEnd::stopped);
  EXPECT_EQ(seen.size(), 10u);

  const std::atomic<bool> raised{true};
  EXPECT_EQ(runScan(
                job, [](FinishedRun&) { return true; }, [](std::uint64_t) {}, raised),
            ScanEnd::interrupted);
}

// The lines of every run of `job`, its table's and its series'.
std::string linesOf(const ScanJob& job) {
  const std::atomic<bool> interrupt{false};
  std::string lines;
  runScan(
      job,
      [&](FinishedRun& run) {
        lines += run.tableRow + run.seriesRows + run.passagesRows;
        return true;
      },
      [](std::uint64_t) {}, interrupt);
  return lines;
}

// Small tori stepped side by side against the same runs one at a time, in
// one and in several threads (so that the thread checker sees the batches),
// their passages too.
TEST(Threads, BatchedRunsGiveTheTablesOfRunsOneAtATime) {
  struct Case {
    std::vector<TorusSize> sizes;
    RunChoices choices;
    RunWindow window;
  };
  RunChoices counter;
  counter.generator = Generator::counter;
  counter.fill = Fill::canonical;
  RunChoices sampled;
  sampled.sampleEvery = 3;
  sampled.passageSizes = {2, 5, 20};
  const Case cases[] = {
      {{{17, 23}, {1, 1}, {64, 1}, {30, 30}, {33, 64}}, RunChoices(), RunWindow::ofSteps(12)},
      {{{30, 30}, {5, 7}, {2, 21}}, counter, {4, 9}},
      {{{17, 23}, {8, 8}, {3, 32}}, sampled, {6, 10}},
  };
  for (const Case& c : cases) {
    ScanJob job;
    job.plan = ScanPlan({0.15, 0.5, 0.85}, {0.6, 0.9}, c.sizes, 11, 1700000000, {c.window});
    job.choices = c.choices;
    job.runs = {0, job.plan.runCount()};
    job.series = true;
    job.batched = false;
    const std::string alone = linesOf(job);
    ASSERT_FALSE(alone.empty());
    job.batched = true;
    for (const int threads : {1, 4}) {
      job.threads = threads;
      EXPECT_EQ(linesOf(job), alone) << c.sizes.size() << " sizes, " << threads << " threads";
    }
  }
}

TEST(ScanTable, MeasuresFollowTheirDefinitions) {
  // Late window: the last tenth of the steps, rounded up.
  for (const auto& [steps, late] : {std::pair{1, 1}, {10, 1}, {15, 2}, {100, 10}}) {
    EXPECT_EQ(RunWindow::ofSteps(steps).measure, late) << steps;
    EXPECT_EQ(RunWindow::ofSteps(steps).steps(), steps) << steps;
  }
  RunResult result;
  result.particles = {30, 20};
  result.lateCurrent = 100;  // over 2 steps of 15
  result.lateMoves = 60;
  const RunMeasures m = measuresOf(result, {0.5, 0.9, {10, 10}, RunWindow::ofSteps(15)});
  EXPECT_DOUBLE_EQ(m.lateCurrent, 50);
  EXPECT_DOUBLE_EQ(m.velocity, 1.0);
  EXPECT_DOUBLE_EQ(m.currentPerSite, 0.5);
  EXPECT_DOUBLE_EQ(m.blocked, 0.4);  // 30 of 50 particles hopped per step
  const RunMeasures none = measuresOf(RunResult{}, {0.0, 0.9, {10, 10}, RunWindow::ofSteps(15)});
  EXPECT_EQ(none.velocity, 0);
  EXPECT_EQ(none.blocked, 0);
}

}  // namespace
