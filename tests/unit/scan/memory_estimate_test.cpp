#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/memory_estimate.h"
#include "scan/scan_options.h"

namespace {

constexpr std::uint64_t gigabyte = std::uint64_t{1} << 30;

// A scan of one torus, two steps, read as the program reads it; the size,
// the threads and the runs set afterwards, so that the machine's memory
// plays no part.
ScanOptions scanOf(TorusSize size, int threads, std::int64_t runs, const std::string& more = "") {
  std::vector<std::string> words = {"nelvar-scan", "--quiet", "--steps", "2"};
  if (more.find("--density") == std::string::npos) words.insert(words.end(), {"--density", "0.5"});
  for (std::size_t at = 0, next = 0; at < more.size(); at = next + 1) {
    next = more.find(' ', at);
    if (next == std::string::npos) next = more.size();
    words.push_back(more.substr(at, next - at));
  }
  std::vector<const char*> argv;
  argv.reserve(words.size());
  for (const std::string& word : words) argv.push_back(word.c_str());
  ScanOptions options;
  std::string text;
  EXPECT_EQ(parseScanOptions(static_cast<int>(argv.size()), argv.data(), options, text),
            ParseOutcome::run)
      << text;
  options.sizes = {size};
  options.threads = threads;
  options.runs = runs;
  return options;
}

std::string refusalOf(const ScanOptions& options, std::uint64_t memory) {
  return memoryRefusal(options, RunRange{0, static_cast<std::uint64_t>(options.runs)}, memory);
}

// What the shapes need, on a machine of 24 GB: one that fits is
// run, one that does not names what would make it fit, never fewer threads
// than the one asked for.
TEST(MemoryEstimate, RefusesWhatCannotFitNamingWhatWould) {
  struct Case {
    TorusSize size;
    int threads;
    std::string more;
    std::uint64_t memory;
    std::string refusal;  // empty: it fits
  };
  const Case cases[] = {
      {{40000, 40000}, 1, "", 24 * gigabyte, ""},
      {{40000, 40000},
       1,
       "--sample-every 1",
       24 * gigabyte,
       "--size: 40000x40000 on 1 thread needs about 14 GB, more than half of this machine's 24 "
       "GB (--sample-every 0 fits)"},
      {{100000000, 1},
       4,
       "",
       24 * gigabyte,
       "--size: 100000000x1 on 4 threads needs about 21 GB, more than half of this machine's 24 "
       "GB (--threads 2 fits)"},
      {{100000000, 1},
       4,
       "--sample-every 1",
       24 * gigabyte,
       "--size: 100000000x1 on 4 threads needs about 54 GB, more than half of this machine's 24 "
       "GB (--threads 2 --sample-every 0 fits)"},
      {{100000000, 1},
       1,
       "",
       8 * gigabyte,
       "--size: 100000000x1 on 1 thread needs about 5 GB, more than half of this machine's 8 GB "
       "(name a smaller --size)"},
      {{2097152, 8}, 8, "--sample-every 1", 8 * gigabyte, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusalOf(scanOf(c.size, c.threads, c.threads, c.more), c.memory), c.refusal)
        << c.size.rows << "x" << c.size.cols << " " << c.more;
  }
}

// A lattice takes whole 64-bit words a row: a torus one site wide takes
// as much as one 64 wide, and 64 times what a torus of as many sites 64
// wide takes; a square torus less than a byte a site.
TEST(MemoryEstimate, CountsTheWordsOfEachRow) {
  const auto bytes = [](TorusSize size) { return MemoryEstimate::perRun(size, false, 0, false); };
  EXPECT_EQ(bytes({2097152, 1}), bytes({2097152, 64}));
  EXPECT_EQ(bytes({2097152, 1}), 64 * bytes({32768, 64}));
  EXPECT_LT(bytes({40000, 40000}), std::uint64_t{40000} * 40000);
}

// Samples, a series and a ramp's kept states each add to what the same
// scan needs without them.
TEST(MemoryEstimate, CountsSamplesSeriesAndRampsBesideTheLattice) {
  const TorusSize size{1000, 1000};
  const std::uint64_t plain = MemoryEstimate::ofScan(scanOf(size, 2, 4), size, 2);
  for (const char* more :
       {"--sample-every 1", "--series /dev/null", "--density 0.2,0.3 --ramp up"}) {
    const ScanOptions options = scanOf(size, 2, 4, more);
    EXPECT_GT(MemoryEstimate::ofScan(options, size, 2), plain) << more;
  }
}

}  // namespace
