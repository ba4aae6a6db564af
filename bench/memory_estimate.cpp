// The scan's memory estimate against the peak resident size it measures:
// each shape's scan is run by nelvar-scan as a child, and its peak taken
// from wait4's resource usage. A table for the README, not a test: the
// peak depends on the allocator and the machine. The estimate must lie
// within 1.5 times the peak either way.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "scan/memory_estimate.h"
#include "scan/scan_options.h"

namespace {

std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The peak resident size of nelvar-scan run with `arguments`, in bytes.
long long peakOf(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = NELVAR_SCAN_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The scan's notes (runs not stationary) are not this table's.
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss * 1024LL : -1;
}

}  // namespace

int main() {
  // The shapes first (each with and without the order parameter's
  // samples), then small ones of every kind: a wide torus, a narrow one, a
  // torus a site wide, several threads, a long series, a ramp. A shape the
  // check refuses shows its message, which names what would fit.
  const char* const shapes[] = {
      "--density 0.5 --size 40000 --steps 2 --runs 1 --threads 1",
      "--density 0.5 --size 40000 --steps 2 --runs 1 --threads 1 --sample-every 1",
      "--density 0.5 --size 2097152x8 --steps 2 --runs 1 --threads 1",
      "--density 0.5 --size 2097152x8 --steps 2 --runs 1 --threads 1 --sample-every 1",
      "--density 0.5 --size 16777216x1 --steps 2 --runs 1 --threads 1",
      "--density 0.5 --size 16777216x1 --steps 2 --runs 1 --threads 1 --sample-every 1",
      "--density 0.5 --size 100000000x1 --steps 2 --runs 4 --threads 4",
      "--density 0.5 --size 100000000x1 --steps 2 --runs 4 --threads 4 --sample-every 1",
      "--density 0.5 --size 100000000x1 --steps 2 --runs 1 --threads 1",
      "--density 0.5 --size 30 --steps 100 --runs 1 --threads 1",
      "--density 0.5 --size 4000 --steps 2 --runs 1 --threads 1",
      "--density 0.5 --size 4000 --steps 2 --runs 1 --threads 1 --sample-every 1",
      "--density 0.5 --size 4000 --steps 2 --runs 4 --threads 4",
      "--density 0.5 --size 20000 --steps 2 --runs 1 --threads 1 --sample-every 1",
      "--density 0.5 --size 1024x2048 --steps 2 --runs 1 --threads 1 --sample-every 1",
      "--density 0.5 --size 65536x64 --steps 2 --runs 1 --threads 1 --sample-every 1",
      "--density 0.5 --size 262144x8 --steps 2 --runs 1 --threads 1",
      "--density 0.5 --size 262144x8 --steps 2 --runs 1 --threads 1 --sample-every 1",
      "--density 0.5 --size 2097152x1 --steps 2 --runs 1 --threads 1",
      "--density 0.5 --size 2097152x1 --steps 2 --runs 1 --threads 1 --sample-every 1",
      "--density 0.5 --size 100 --steps 20000 --runs 8 --threads 4 --series /dev/null",
      "--density 0.5 --size 30 --steps 200000 --runs 8 --threads 4 --series /dev/null",
      "--density 0.5 --size 300 --steps 300000 --runs 2 --threads 2 --series /dev/null",
      "--size 1000 --steps 200 --runs 4 --threads 1 --density 0.2,0.3 --ramp up",
  };
  std::printf("%-70s %10s %10s %6s\n", "scan", "estimate", "peak", "ratio");
  for (const char* shape : shapes) {
    std::vector<std::string> arguments = wordsOf(std::string("--quiet -o /dev/null ") + shape);
    std::vector<const char*> argv = {"nelvar-scan"};
    for (const std::string& word : arguments) argv.push_back(word.c_str());
    ScanOptions options;
    std::string text;
    if (parseScanOptions(static_cast<int>(argv.size()), argv.data(), options, text) !=
        ParseOutcome::run) {
      std::printf("%-70s refused: %s\n", shape, text.c_str());
      continue;
    }
    const std::uint64_t threads = static_cast<std::uint64_t>(options.threads);
    const double estimate =
        static_cast<double>(MemoryEstimate::ofScan(options, options.sizes.front(), threads));
    const auto peak = static_cast<double>(peakOf(arguments));
    std::printf("%-70s %8.1f MB %8.1f MB %6.2f\n", shape, estimate / 1e6, peak / 1e6,
                estimate / peak);
  }
  return 0;
}
