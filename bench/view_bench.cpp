// The sizes of the two example pages of runs from their parameters (bytes
// and bytes per kept state, as counters), and the time to record and write
// them.
#include <benchmark/benchmark.h>

#include "view/recorded_run.h"
#include "view/run_page.h"

namespace {

void BM_RunPage(benchmark::State& state) {
  RunRequest request;
  request.second = 1700000000;
  request.settings.rows = static_cast<int>(state.range(0));
  request.settings.cols = static_cast<int>(state.range(0));
  request.settings.density = 0.2;
  request.settings.seed = seedOfSecond(request.second);
  request.steps = 10000;
  request.every = 100;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string page = renderRunPage(recordRun(request));
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_state"] = static_cast<double>(bytes) / 101;
}
BENCHMARK(BM_RunPage)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
