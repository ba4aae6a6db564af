// Counts the instructions of a torus's sweeps on each engine by stepping
// them one instruction at a time (ptrace), where callgrind cannot run the
// engine (valgrind has no AVX-512) and the machine lends no hardware
// counters. The child warms up untraced, then stops itself before and after
// the sweeps counted; each single step between the two stops is one
// instruction (a rep-prefixed one once per repetition, as callgrind counts
// it). Slow: about a microsecond or more an instruction, so a few sweeps of
// 1024 x 1024 take seconds per engine.
//
// usage: nelvar-instructions SIZE DENSITY lcg|counter SWEEPS [ENGINE ...]
// (every engine this processor runs where none is named)
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "model/compact_lattice.h"
#include "model/plane_engines.h"

namespace {

constexpr int warmUpSweeps = 10;

// The instructions of `sweeps` sweeps after the warm-up, or -1.
std::int64_t countSweeps(const RunSettings& settings, PlaneEngine engine, int sweeps) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    CompactLattice compact(settings, engine);
    for (int k = 0; k < warmUpSweeps; ++k) compact.sweep();
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
    raise(SIGSTOP);
    for (int k = 0; k < sweeps; ++k) compact.sweep();
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
  std::int64_t steps = 0;
  for (;;) {
    if (ptrace(PTRACE_SINGLESTEP, child, nullptr, nullptr) != 0) return -1;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
    if (WSTOPSIG(status) == SIGSTOP) break;
    ++steps;
  }
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  waitpid(child, &status, 0);
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: nelvar-instructions SIZE DENSITY lcg|counter SWEEPS [ENGINE ...]\n";
    return 2;
  }
  RunSettings settings;
  settings.rows = std::atoi(argv[1]);
  settings.cols = settings.rows;
  settings.density = std::atof(argv[2]);
  settings.generator = std::string(argv[3]) == "counter" ? Generator::counter : Generator::lcg;
  settings.seed = 1700000000;
  const int sweeps = std::atoi(argv[4]);
  std::vector<PlaneEngine> engines;
  for (int k = 5; k < argc; ++k) {
    std::string error;
    const PlaneEngine engine = planeEngineNamed(argv[k], error);
    if (engine == nullptr) {
      std::cerr << "nelvar-instructions: " << error << '\n';
      return 2;
    }
    engines.push_back(engine);
  }
  if (engines.empty()) {
    for (const PlaneEngine engine : compiledPlaneEngines())
      if (planeEngineRunsHere(engine)) engines.push_back(engine);
  }
  const double siteSteps = static_cast<double>(settings.rows) * settings.cols * sweeps;
  std::cout << "engine    instructions  per site-step\n";
  for (const PlaneEngine engine : engines) {
    const std::int64_t count = countSweeps(settings, engine, sweeps);
    if (count < 0) {
      std::cerr << "nelvar-instructions: cannot trace the sweeps\n";
      return 1;
    }
    std::string name = planeEngineName(engine);
    name.resize(10, ' ');
    std::cout << name << std::setw(12) << count << "  " << std::fixed << std::setprecision(3)
              << static_cast<double>(count) / siteSteps << '\n';
  }
  return 0;
}
