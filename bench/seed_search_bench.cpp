#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/lattice.h"
#include "model/seed_search.h"

namespace {

// The initial lattice of a run, as a report's first printout gives it.
std::vector<FillClass> fillOf(double density, std::uint32_t seed) {
  const Lattice run(latticeSize, latticeSize, density, seed);
  std::vector<FillClass> sites;
  for (int i = 0; i < latticeSize; ++i) {
    for (int j = 0; j < latticeSize; ++j) {
      const Cell& cell = run.at(i, j);
      sites.push_back(!cell.isOccupied()           ? FillClass::empty
                      : cell.species() == speciesA ? FillClass::a
                                                   : FillClass::b);
    }
  }
  return sites;
}

// Both densities, as for a report that does not say its own; on one
// thread, so that the figure is the CPU time of the search.
void findSecond(benchmark::State& state, double density) {
  const std::vector<FillClass> sites = fillOf(density, 1700000000u);
  for (auto _ : state) {
    std::size_t found = seedsOfFill(sites, 0.5, 1).size() + seedsOfFill(sites, 0.1, 1).size();
    benchmark::DoNotOptimize(found);
  }
}

void BM_FindSecond_dense(benchmark::State& state) { findSecond(state, 0.5); }
void BM_FindSecond_sparse(benchmark::State& state) { findSecond(state, 0.1); }
// A lattice with no particle: its rarest class is the empty site, 9 draws
// in 10 at density 0.1, the widest any lattice can have.
void BM_FindSecond_empty(benchmark::State& state) {
  const std::vector<FillClass> sites(std::size_t{latticeSize} * latticeSize, FillClass::empty);
  for (auto _ : state) {
    std::size_t found = seedsOfFill(sites, 0.5, 1).size() + seedsOfFill(sites, 0.1, 1).size();
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_FindSecond_dense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindSecond_sparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindSecond_empty)->Unit(benchmark::kMillisecond);

}  // namespace
