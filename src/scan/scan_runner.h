#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scan/scan_plan.h"
#include "scan/scan_run.h"

// What one scan process runs: its share of the plan's runs, on `threads`
// workers.
struct ScanJob {
  ScanPlan plan;
  RunChoices choices;
  RunRange runs;
  int threads = 1;
  bool series = false;
  // Consecutive runs of a point on a small torus are stepped side by side
  // (runBatch); the same bytes as one at a time, which false asks for.
  bool batched = true;
};

// A run as the workers hand it over: its result with its lines of both
// tables already formatted, so that the one writer only writes.
struct FinishedRun {
  RunResult result;
  std::string tableRow;
  std::string seriesRows;
  std::string passagesRows;  // with passage sizes
};

enum class ScanEnd { finished, interrupted, stopped };

// Runs the job's runs on its threads and hands each finished run to
// `consume` in run order, on the calling thread, however the workers finish.
// Only a bounded window of runs is ahead of the writer, so memory does not
// grow with the number of runs. `consume` returning false stops the scan
// (ScanEnd::stopped); `interrupt` raised stops it too (ScanEnd::interrupted):
// workers leave their runs between two steps. `progress` is called with the
// number of runs done, now and then and at the end.
ScanEnd runScan(const ScanJob& job, const std::function<bool(FinishedRun&)>& consume,
                const std::function<void(std::uint64_t done)>& progress,
                const std::atomic<bool>& interrupt);

// Runs the window ahead of the writer may hold at once: up to 64 per thread,
// fewer when each run's lines are large, and consecutive runs a worker takes
// at a time.
std::size_t reorderWindow(const ScanJob& job);
std::uint64_t claimChunk(const ScanJob& job);
