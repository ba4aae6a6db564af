// What the memory of this machine moves on 1 to all of its cores, to set a
// banded step's bytes against: each thread streams its own share of a
// buffer (read, copy, or read and write back in place, as a step moves its
// planes), in real time, the buffer as large as a 4096 x 4096 step's
// planes and acceptance (fits the shared cache) or far larger (memory).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The bytes of one thread's share: the buffer named by the first argument
// (in MiB), split between the threads of the run.
std::size_t shareOf(const benchmark::State& state) {
  const auto total = static_cast<std::size_t>(state.range(0)) << 20;
  return total / static_cast<std::size_t>(state.threads()) / 64 * 64;
}

void BM_Read(benchmark::State& state) {
  std::vector<std::uint64_t> words(shareOf(state) / 8, 1);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const std::uint64_t word : words) sum += word;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(words.size() * 8));
}

// Both halves count: a copy reads one and writes the other.
void BM_Copy(benchmark::State& state) {
  const std::size_t half = shareOf(state) / 2;
  std::vector<char> bytes(2 * half, 1);
  for (auto _ : state) {
    std::memcpy(bytes.data() + half, bytes.data(), half);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(2 * half));
}

// Every word read and written back, as a step moves its planes in place:
// each byte counts twice.
void BM_Update(benchmark::State& state) {
  std::vector<std::uint64_t> words(shareOf(state) / 8, 1);
  for (auto _ : state) {
    for (std::uint64_t& word : words) word ^= word >> 1;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(2 * words.size() * 8));
}

// 16 MiB: a 4096 x 4096 step's 10 MiB of planes and 4 MiB of acceptance;
// 1 GiB: memory, far past every cache.
void shapes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("MiB")->Arg(16)->Arg(1024)->UseRealTime();
  for (const int threads : {1, 2, 4, 8, 15}) bench->Threads(threads);
}

BENCHMARK(BM_Read)->Apply(shapes);
BENCHMARK(BM_Copy)->Apply(shapes);
BENCHMARK(BM_Update)->Apply(shapes);

}  // namespace

BENCHMARK_MAIN();
