#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scan/runs_table.h"
#include "scan/scan_summary.h"
#include "scan/tables.h"

namespace {

// A runs table of `points` points of `runs` runs each, its rows as the scan
// writes them: made up, but with every column the summary reads, half of
// the runs jammed at a time of their own, or with `rising` a share that
// rises with the density, as at an onset.
std::vector<std::string> madeUpRows(int points, int runs, bool rising = false) {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(points) * static_cast<std::size_t>(runs));
  char line[512];
  for (int p = 0; p < points; ++p) {
    for (int k = 0; k < runs; ++k) {
      const int jammed = rising ? (k % points < p ? 1 : 0) : (k * 7 + p) % 2;
      std::snprintf(line, sizeof line,
                    "%d,%g,0.9,30,30,100,%d,%d,12,%g,%g,0.0133,%g,0,100,1,0.5,%g,%g,%g,0.1,7,0.2,"
                    "%s,0,%d,%d,0.9,%g,0,bernoulli,random,lcg,none,\n",
                    1700000000 + k, 0.001 * p, 40 + k % 9, 41 + k % 5, 0.1 + 1e-4 * k,
                    0.4 - 1e-4 * k, (81.0 + k % 14) / 900, 0.1 + 0.5 * jammed, 0.02 + 0.3 * jammed,
                    0.001 + 0.1 * jammed, jammed ? std::to_string(10 + k % 90).c_str() : "", jammed,
                    jammed, 0.2 + 0.5 * jammed);
      rows.emplace_back(line);
    }
  }
  return rows;
}

// A million runs read back from their rows and summarised, the summary
// table written: what --summary adds to a scan of a million runs, or costs
// a join of its parts.
// The rows read as the join reads a runs table, into an unfinished summary.
ScanSummary summaryOfRows(const std::vector<std::string>& rows, benchmark::State& state) {
  RunsTableReader reader;
  reader.readHeader(runsTableHeader());
  ScanSummary summary;
  RunRecord run;
  for (const std::string& row : rows) {
    if (!reader.readRow(row, run)) state.SkipWithError(reader.error().c_str());
    summary.add(run);
  }
  return summary;
}

void BM_Summary(benchmark::State& state) {
  const std::vector<std::string> rows = madeUpRows(1000, 1000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    ScanSummary summary = summaryOfRows(rows, state);
    summary.finish({1, false, {}});
    bytes = summary.summaryTable().size();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);

// The phase lines of one curve of 20 points of 1000 runs: at its end, and
// at each of range(0) onset times more, each with its bootstrap, on one
// thread.
void BM_PhaseLines(benchmark::State& state) {
  const std::vector<std::string> rows = madeUpRows(20, 1000, true);
  std::vector<std::int64_t> times;
  for (std::int64_t k = 0; k < state.range(0); ++k) times.push_back(20 + 20 * k);
  ScanSummary summary = summaryOfRows(rows, state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    summary.finish({1, true, times});
    bytes = summary.phaseTable().size();
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_PhaseLines)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
