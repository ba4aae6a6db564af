#include "scan/memory_estimate.h"

#include <algorithm>

#include "io/text.h"
#include "io/value_lists.h"
#include "model/step_counts.h"
#include "scan/scan_run.h"

namespace {

// Measured with the peak resident size (bench/memory_estimate.sh): the
// lattice's planes and its sweep's work space, in words of each row; the
// measures of a sample, per site, and on a torus a few sites wide per site
// again, as its clusters are many and small; a series line per step, as
// kept for the writer; a ramp's kept final state, per site besides its
// lattice; the program itself.
constexpr std::uint64_t bytesPerRowWord = 56;
constexpr double sampleBytesPerSite = 8.5;
constexpr double narrowSampleBytes = 80;
constexpr std::uint64_t seriesBytesPerStep = sizeof(StepCounts) + 112;
constexpr std::uint64_t keptStateBytesPerSite = 4;
constexpr std::uint64_t programBytes = std::uint64_t{5} << 20;

int longestSteps(const ScanOptions& options) {
  int steps = 0;
  for (const RunWindow& window : options.windows) steps = std::max(steps, window.steps());
  return steps;
}

bool samples(const ScanOptions& options, TorusSize size, int steps) {
  const int every = options.choices.sampleEvery.value_or(defaultSampleEvery(size));
  return every > 0 && every <= steps;
}

// The most threads, up to `threads`, whose runs of `size` fit in `budget`; 0
// when not even one's do.
std::uint64_t threadsFitting(const ScanOptions& options, TorusSize size, std::uint64_t threads,
                             std::uint64_t budget);

// The options that would make the scan's runs of `size` fit: fewer threads,
// then no samples too, else a smaller torus.
std::string whatFits(const ScanOptions& options, TorusSize size, std::uint64_t threads,
                     std::uint64_t budget) {
  const std::uint64_t fewer = threadsFitting(options, size, threads, budget);
  if (fewer > 0) return "--threads " + std::to_string(fewer) + " fits";
  if (!samples(options, size, longestSteps(options))) return "name a smaller --size";
  ScanOptions unsampled = options;
  unsampled.choices.sampleEvery = 0;
  const std::uint64_t unsampledThreads = threadsFitting(unsampled, size, threads, budget);
  if (unsampledThreads == threads) return "--sample-every 0 fits";
  if (unsampledThreads > 0)
    return "--threads " + std::to_string(unsampledThreads) + " --sample-every 0 fits";
  return "name a smaller --size";
}

}  // namespace

std::uint64_t MemoryEstimate::perRun(TorusSize size, bool sampled, int steps, bool series) {
  const auto rows = static_cast<std::uint64_t>(size.rows);
  const auto cols = static_cast<std::uint64_t>(size.cols);
  std::uint64_t bytes = bytesPerRowWord * rows * ((cols + 63) / 64);
  if (sampled) {
    const double perSite =
        sampleBytesPerSite + narrowSampleBytes / static_cast<double>(cols * cols);
    bytes += static_cast<std::uint64_t>(perSite * static_cast<double>(rows * cols));
  }
  if (series) bytes += seriesBytesPerStep * static_cast<std::uint64_t>(steps);
  return bytes;
}

std::uint64_t MemoryEstimate::ofScan(const ScanOptions& options, TorusSize size,
                                     std::uint64_t threads) {
  const int steps = longestSteps(options);
  std::uint64_t bytes = threads * perRun(size, samples(options, size, steps), steps,
                                         options.output(ScanOutput::series).has_value());
  // A ramp keeps the final state of each second's run until the next
  // density's run of that second takes it.
  if (options.choices.ramp != Ramp::none)
    bytes += static_cast<std::uint64_t>(options.runs) *
             (perRun(size, false, 0, false) + keptStateBytesPerSite *
                                                  static_cast<std::uint64_t>(size.rows) *
                                                  static_cast<std::uint64_t>(size.cols));
  return programBytes + bytes;
}

namespace {

std::uint64_t threadsFitting(const ScanOptions& options, TorusSize size, std::uint64_t threads,
                             std::uint64_t budget) {
  std::uint64_t fitting = threads;
  while (fitting > 0 && MemoryEstimate::ofScan(options, size, fitting) > budget) --fitting;
  return fitting;
}

}  // namespace

std::string memoryRefusal(const ScanOptions& options, const RunRange& share, std::uint64_t memory) {
  const std::uint64_t threads = std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(share.size(), static_cast<std::uint64_t>(options.threads)));
  const std::uint64_t budget = memory / 2;
  for (const TorusSize& size : options.sizes) {
    const std::uint64_t needed = MemoryEstimate::ofScan(options, size, threads);
    if (needed <= budget) continue;
    const std::string fix = whatFits(options, size, threads, budget);
    return "--size: " + nameOf(size) + " on " + std::to_string(threads) +
           (threads == 1 ? " thread" : " threads") + " needs about " +
           gigabytes(static_cast<long double>(needed)) + ", more than half of this machine's " +
           gigabytes(static_cast<long double>(memory)) + " (" + fix + ")";
  }
  return "";
}
