#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "io/system.h"
#include "scan/scan_options.h"
#include "scan/scan_run.h"
#include "scan/scan_runner.h"

namespace {

// Whole runs of nelvar-scan's default lattice, 30 x 30 at density 0.5 for
// 100 steps, on N threads, the table lines formatted as the program does.
// Items are runs; the time is wall time, so items per second is the rate of
// the whole machine.
void BM_Scan(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::int64_t runs = 200 * std::int64_t{threads};
  ScanJob job;
  job.plan = ScanPlan({0.5}, {0.9}, {{30, 30}}, runs, 1700000000);
  job.runs = {0, job.plan.runCount()};
  job.threads = threads;
  const std::atomic<bool> interrupt{false};
  std::int64_t net = 0;
  for (auto _ : state) {
    runScan(
        job,
        [&net](FinishedRun& run) {
          net += run.result.lateCurrent;
          return true;
        },
        [](std::uint64_t) {}, interrupt);
  }
  benchmark::DoNotOptimize(net);
  state.SetItemsProcessed(state.iterations() * runs);
}
BENCHMARK(BM_Scan)->Arg(1)->Arg(availableCores())->UseRealTime()->Unit(benchmark::kMillisecond);

// Runs long enough to be sampled, at density 0.3 with bias 0.9, on one
// thread: the order parameter never sampled (sampled 0) and sampled at its
// default (1), so that the two rates give what sampling costs. On 30 x 30,
// 500 steps of warm-up and 1000 measured; on the larger tori the window
// alone, 10 samples long, where every sample takes the modes and clusters
// too: the dearest case.
void BM_ScanSampled(benchmark::State& state) {
  const int side = static_cast<int>(state.range(1));
  const TorusSize size{side, side};
  const std::int64_t runs = side <= 30 ? 20 : side <= 256 ? 2 : 1;
  const RunWindow window =
      side <= 30 ? RunWindow{500, 1000} : RunWindow{0, 10 * defaultSampleEvery(size)};
  ScanJob job;
  job.plan = ScanPlan({side <= 30 ? 0.5 : 0.3}, {0.9}, {size}, runs, 1700000000, {window});
  job.runs = {0, job.plan.runCount()};
  job.threads = 1;
  if (state.range(0) == 0) job.choices.sampleEvery = 0;
  const std::atomic<bool> interrupt{false};
  double phi = 0;
  for (auto _ : state) {
    runScan(
        job,
        [&phi](FinishedRun& run) {
          phi += run.result.phiMax;
          return true;
        },
        [](std::uint64_t) {}, interrupt);
  }
  benchmark::DoNotOptimize(phi);
  state.SetItemsProcessed(state.iterations() * runs);
}
BENCHMARK(BM_ScanSampled)
    ->ArgNames({"sampled", "size"})
    ->ArgsProduct({{0, 1}, {30, 256, 1024}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
