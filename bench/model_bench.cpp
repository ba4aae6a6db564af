#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <streambuf>
#include <string>

#include "model/batched_lattices.h"
#include "model/compact_lattice.h"
#include "model/initial_fill.h"
#include "model/jam_rule.h"
#include "model/lattice.h"
#include "model/plane_engines.h"

namespace {

// Swallows the report lines that timeStep and autocorrelation write.
class DiscardingBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

class DiscardedOutput {
 public:
  DiscardedOutput() : saved(std::cout.rdbuf(&discard)) {}
  ~DiscardedOutput() { std::cout.rdbuf(saved); }
  DiscardedOutput(const DiscardedOutput&) = delete;
  DiscardedOutput& operator=(const DiscardedOutput&) = delete;

 private:
  DiscardingBuffer discard;
  std::streambuf* saved;
};

constexpr std::uint32_t benchSeed = 1700000000;

// A freshly filled lattice is not what a run spends its time on: 100 sweeps,
// the length of a run, let the jams of the dense lattice form first.
void setSteadyLattice(int size, double density) {
  lattice = Lattice(size, size, density, benchSeed);
  for (int k = 0; k < 100; ++k) lattice.sweep();
}

void sweepAt(benchmark::State& state, double density) {
  const int size = static_cast<int>(state.range(0));
  setSteadyLattice(size, density);
  for (auto _ : state) {
    lattice.sweep();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}

void BM_Sweep(benchmark::State& state) { sweepAt(state, 0.5); }
void BM_SweepSparse(benchmark::State& state) { sweepAt(state, 0.1); }
BENCHMARK(BM_Sweep)->Arg(30)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_SweepSparse)->Arg(30)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

// The compact state only, as a scan of many runs steps it.
void engineAt(benchmark::State& state, double density) {
  const int size = static_cast<int>(state.range(0));
  CompactLattice compact(size, size, density, benchSeed);
  for (int k = 0; k < 100; ++k) compact.sweep();
  for (auto _ : state) {
    compact.sweep();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}

void BM_Engine(benchmark::State& state) { engineAt(state, 0.5); }
void BM_EngineSparse(benchmark::State& state) { engineAt(state, 0.1); }
BENCHMARK(BM_Engine)->Arg(30)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_EngineSparse)->Arg(30)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

// A square torus of the default density from the benchmarks' seed.
RunSettings squareTorus(int size, bool counter) {
  RunSettings settings;
  settings.rows = size;
  settings.cols = size;
  settings.seed = benchSeed;
  settings.generator = counter ? Generator::counter : Generator::lcg;
  return settings;
}

// The sweep of the compact planes by engine (each one this processor runs,
// side by side) and generator (0 the LCG, 1 the counter generator), at
// density 0.5 after 100 sweeps, as engineAt.
void engineByGenerator(benchmark::State& state, PlaneEngine engine) {
  const int size = static_cast<int>(state.range(1));
  CompactLattice compact(squareTorus(size, state.range(0) != 0), engine);
  for (int k = 0; k < 100; ++k) compact.sweep();
  for (auto _ : state) {
    compact.sweep();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}

// One large lattice stepped in bands on 1 to all the usable CPUs: the same
// bytes for every count, in real time. The counter generator with argument 1.
void BM_EngineThreads(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  CompactLattice compact(squareTorus(size, state.range(2) != 0));
  compact.setThreads(static_cast<int>(state.range(1)));
  for (int k = 0; k < 10; ++k) compact.sweep();
  for (auto _ : state) {
    compact.sweep();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_EngineThreads)
    ->ArgNames({"size", "threads", "counter"})
    ->ArgsProduct({{2048, 4096}, {1, 2, 4, 8, 15}, {0, 1}})
    ->UseRealTime();

// BM_EngineThreads with the counter generator, stepped 16 steps a call as
// a run that looks only now and then steps, several steps at each hand-off
// of the threads: the time is a step's (real time over 16). perHandOff 0
// is the stepper's choice (8 at 4096, 4 at 2048 on 15 threads); the others
// on 15 threads weigh it.
void BM_EngineThreadsAdvance(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  CompactLattice compact(squareTorus(size, true));
  compact.setThreads(static_cast<int>(state.range(1)), PlaneStepper::defaultSitesPerBand,
                     static_cast<int>(state.range(2)));
  constexpr int steps = 16;
  compact.advance(steps);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    compact.advance(steps);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count() / steps);
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_EngineThreadsAdvance)
    ->ArgNames({"size", "threads", "perHandOff"})
    ->ArgsProduct({{2048, 4096}, {1, 2, 4, 8, 15}, {0}})
    ->ArgsProduct({{2048, 4096}, {15}, {1, 2, 16}})
    ->UseManualTime();

// The threads' hand-off alone: a nearly empty 256 x 256 torus forced into
// bands of a few rows on 4 and 15 threads, whose work is next to nothing.
void BM_EngineHandOff(benchmark::State& state) {
  CompactLattice compact(256, 256, 0.01, benchSeed);
  compact.setThreads(static_cast<int>(state.range(0)), 1);
  for (int k = 0; k < 10; ++k) compact.sweep();
  for (auto _ : state) {
    compact.sweep();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EngineHandOff)->ArgName("threads")->Arg(4)->Arg(15)->UseRealTime();

// As many N x N tori at density 0.5 as share a word, stepped together as a
// scan of small tori steps them: items are the sites of all of them, so the
// figure compares with BM_Engine/N. The counter generator with argument 1.
void BM_EngineBatched(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  std::vector<RunSettings> settings(static_cast<std::size_t>(BatchedLattices::capacity(size)));
  for (std::size_t t = 0; t < settings.size(); ++t) {
    settings[t].rows = size;
    settings[t].cols = size;
    settings[t].seed = benchSeed + static_cast<std::uint32_t>(t);
    settings[t].generator = state.range(1) != 0 ? Generator::counter : Generator::lcg;
  }
  BatchedLattices batch(settings);
  for (int k = 0; k < 100; ++k) batch.sweep();
  for (auto _ : state) {
    batch.sweep();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size * size * batch.count());
}
BENCHMARK(BM_EngineBatched)->ArgNames({"size", "counter"})->ArgsProduct({{8, 16, 30}, {0, 1}});

// The order parameter of one state: its Fourier modes and clusters, from
// the compact planes, as the scan samples it.
void BM_Structure(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  CompactLattice compact(size, size, 0.5, benchSeed);
  for (int k = 0; k < 100; ++k) compact.sweep();
  for (auto _ : state) {
    StructureMeasures measures = structureOf(compact.occupancy());
    benchmark::DoNotOptimize(measures);
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_Structure)->Arg(30)->Arg(256)->Arg(1024);

// The jam rule's score of one state, its blocks' modes, as the scan samples
// it at every sample, warm-up included.
void BM_JamScore(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  CompactLattice compact(size, size, 0.24, benchSeed);
  for (int k = 0; k < 100; ++k) compact.sweep();
  for (auto _ : state) {
    const double score = jamScoreOf(compact.occupancy());
    benchmark::DoNotOptimize(score);
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_JamScore)->Arg(30)->Arg(256)->Arg(1024);

// The largest cluster alone, as a sample of the warm-up counts it for the
// passages and the jam rule's mobility, near the onset of bias 0.9.
void BM_LargestCluster(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  CompactLattice compact(size, size, 0.12, benchSeed);
  for (int k = 0; k < 100; ++k) compact.sweep();
  for (auto _ : state) {
    const std::int64_t largest = largestClusterSize(compact.occupancy());
    benchmark::DoNotOptimize(largest);
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_LargestCluster)->Arg(256)->Arg(1024);

void BM_TimeStep30(benchmark::State& state) {
  setSteadyLattice(30, 0.5);
  const DiscardedOutput discarded;
  int t = 0;
  for (auto _ : state) lattice.timeStep(t++ % 100);
  state.SetItemsProcessed(state.iterations() * 900);
}
BENCHMARK(BM_TimeStep30);

void BM_Autocorrelation30(benchmark::State& state) {
  setSteadyLattice(30, 0.5);
  const DiscardedOutput discarded;
  for (auto _ : state) lattice.autocorrelation();
}
BENCHMARK(BM_Autocorrelation30);

void BM_Construct30(benchmark::State& state) {
  for (auto _ : state) {
    Lattice built(30, 30, 0.5, benchSeed);
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_Construct30);

}  // namespace

// NELVAR_ENGINE chooses the engine of every benchmark but BM_EngineOf,
// which runs each engine this processor has.
int main(int argc, char** argv) {
  std::string error;
  if (!usePlaneEngineOfEnvironment(error)) {
    std::cerr << "nelvar_bench: " << error << '\n';
    return 2;
  }
  std::cerr << "nelvar_bench: engine " << planeEngineName(defaultPlaneEngine()) << '\n';
  for (const PlaneEngine engine : compiledPlaneEngines()) {
    if (!planeEngineRunsHere(engine)) continue;
    benchmark::RegisterBenchmark((std::string("BM_EngineOf/") + planeEngineName(engine)).c_str(),
                                 engineByGenerator, engine)
        ->ArgNames({"counter", "size"})
        ->ArgsProduct({{0, 1}, {30, 1024, 4096}});
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
