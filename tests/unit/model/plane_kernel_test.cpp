// Every engine this processor runs against the baseline, on tori around
// the word and vector widths, with both generators; the banded step on 1
// to 15 threads against one; and the choice of engine by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if NELVAR_HWY_DISPATCH
#include <hwy/targets.h>
#endif

#include "model/compact_lattice.h"
#include "model/plane_engines.h"
#include "support/fixtures.h"

namespace {

// One torus shape and how many sweeps to run on it. The full state is compared after each sweep,
// so the counts stay small, and the largest shape gets just two.
struct Torus {
  int rows;
  int cols;
  int steps;
};

// Widths of one site, around one word (63 to 65) and eight (511 to 513),
// odd ones beside vectors of lanes, and the largest torus the tools are
// asked for; rows of one word, several to a vector, in heights that fill
// no whole number of vectors of 2, 4 or 8 rows and in some that do; rows
// of 2 to 13 words, full and with a last word of 1 to 40 columns, narrower
// than a vector of words, filling it, or ending in one that overlaps the
// vector before it, for vectors of 1, 2, 4 and 8 words.
const Torus tori[] = {{1, 1, 6},     {1, 63, 6},      {2, 64, 6},  {3, 65, 6},   {5, 511, 4},
                      {4, 512, 4},   {3, 513, 4},     {31, 1, 6},  {33, 127, 4}, {9, 200, 4},
                      {40, 1000, 3}, {4096, 4096, 2}, {3, 2, 8},   {30, 30, 8},  {8, 64, 8},
                      {17, 33, 8},   {9, 5, 8},       {16, 63, 8}, {7, 40, 8},   {101, 17, 6},
                      {3, 128, 6},   {4, 129, 6},     {5, 192, 6}, {3, 257, 4},  {4, 400, 4},
                      {3, 770, 4}};

// The seed depends on the shape alone, so the densities and generators tried on one torus share
// it: 2 x 64 gives 1700000000 + 2 * 131 + 64 = 1700000326. The steps field is not read here; the
// callers loop over it themselves.
RunSettings settingsOf(const Torus& torus, double density, Generator generator) {
  RunSettings settings;
  settings.rows = torus.rows;
  settings.cols = torus.cols;
  settings.density = density;
  settings.bias = 0.7;
  settings.seed = 1700000000u + static_cast<std::uint32_t>(torus.rows * 131 + torus.cols);
  settings.generator = generator;
  return settings;
}

// What a step leaves that another engine or thread count must repeat.
std::string differences(const CompactLattice& expected, const CompactLattice& actual) {
  std::ostringstream broken;
  if (expected.drawCount() != actual.drawCount()) broken << "draws; ";
  if (expected.generator().state() != actual.generator().state()) broken << "generator; ";
  if (!(expected.departures().counts() == actual.departures().counts())) broken << "tally; ";
  const OccupancyBits a = expected.occupancy();
  const OccupancyBits b = actual.occupancy();
  if (a.occupied != b.occupied || a.speciesB != b.speciesB) broken << "sites; ";
  // Directions are compared only once everything above agrees, because they mean little when the
  // particles stand on different sites. The break leaves the inner loop and the emptiness test
  // ends the outer one, so at most one direction is reported. Empty sites are passed over.
  for (int i = 0; i < expected.rowCount() && broken.str().empty(); ++i) {
    for (int j = 0; j < expected.colCount(); ++j) {
      if (expected.isOccupied(i, j) && expected.direction(i, j) != actual.direction(i, j)) {
        broken << "direction at " << i << "," << j << "; ";
        break;
      }
    }
  }
  return broken.str();
}

TEST(PlaneKernel, EveryEngineStepsEveryWidthAsTheBaseline) {
  const std::vector<PlaneEngine> engines = enginesHere();
  // The loop below leaves out the last engine as the reference, so the baseline has to stand at
  // the end of the list.
  ASSERT_EQ(engines.back(), baselinePlaneEngine());
  for (const Torus& torus : tori) {
    // The shift binds before the comparison, so the limit is 1048576 sites. 4096 x 4096 is
    // 16777216 and runs at one density; 40 x 1000 is 40000 and runs at all three.
    const bool large = torus.rows * torus.cols > 1 << 20;
    for (const Generator generator : {Generator::lcg, Generator::counter}) {
      for (const double density :
           large ? std::vector<double>{0.5} : std::vector<double>{0.1, 0.5, 1.0}) {
        const RunSettings settings = settingsOf(torus, density, generator);
        CompactLattice reference(settings, baselinePlaneEngine());
        std::vector<CompactLattice> others;
        // Writing e + 1 < size stops one short of the baseline. On a processor with the baseline
        // alone, others stays empty.
        for (std::size_t e = 0; e + 1 < engines.size(); ++e)
          others.emplace_back(settings, engines[e]);
        for (int step = 0; step < torus.steps; ++step) {
          reference.sweep();
          for (CompactLattice& other : others) {
            other.sweep();
            // Checking after each sweep names the first step that went wrong, before the error
            // spreads to the sites around it.
            ASSERT_EQ(differences(reference, other), "")
                << planeEngineName(other.engine()) << ", " << torus.rows << " x " << torus.cols
                << ", " << nameOf(generator) << ", density " << density << ", step " << step;
          }
        }
      }
    }
  }
}

// Bands of two rows and of several, bands of one word and of nine, two
// bands of two rows (each the other's neighbour on both sides), and more
// threads than a band's two rows allow; every band as small as the test asks.
TEST(Threads, BandsOfRowsStepAsOneThreadForAnyThreadCount) {
  const Torus banded[] = {{15, 64, 5}, {37, 513, 4}, {200, 65, 4}, {4, 130, 6},
                          {3, 30, 5},  {64, 1, 5},   {29, 30, 5},  {67, 41, 4}};
  for (const Torus& torus : banded) {
    for (const Generator generator : {Generator::lcg, Generator::counter}) {
      const RunSettings settings = settingsOf(torus, 0.5, generator);
      CompactLattice alone(settings, defaultPlaneEngine());
      std::vector<CompactLattice> threaded;
      for (int threads = 2; threads <= 15; ++threads) {
        threaded.emplace_back(settings, defaultPlaneEngine());
        threaded.back().setThreads(threads, 1);
      }
      for (int step = 0; step < torus.steps; ++step) {
        alone.sweep();
        for (std::size_t k = 0; k < threaded.size(); ++k) {
          threaded[k].sweep();
          ASSERT_EQ(differences(alone, threaded[k]), "")
              << k + 2 << " threads, " << torus.rows << " x " << torus.cols << ", "
              << nameOf(generator) << ", step " << step;
        }
      }
    }
  }
}

TEST(Threads, OneLargeTorusOnFifteenThreadsStepsAsOnOne) {
  for (const Generator generator : {Generator::lcg, Generator::counter}) {
    // The 2 in the braces only fills the steps field; the loop below has its own count. Both
    // lattices leave the engine to the constructor, and setThreads gets no second argument, unlike
    // in the banded test.
    const RunSettings settings = settingsOf({1024, 1024, 2}, 0.5, generator);
    CompactLattice alone(settings);
    CompactLattice threaded(settings);
    threaded.setThreads(15);
    for (int step = 0; step < 2; ++step) {
      alone.sweep();
      threaded.sweep();
      ASSERT_EQ(differences(alone, threaded), "") << nameOf(generator) << ", step " << step;
    }
  }
}

// Several steps at a hand-off against one at a time: bands whose copies
// wrap the torus more than once (15 x 64 in two bands, 4 x 130 in two of
// two rows), rows that do not divide evenly, one-word rows, the steps a
// hand-off that the bands' size chooses, and calls of fewer steps than a
// hand-off takes; every step's tally as well as the state after each call.
TEST(Threads, SeveralStepsAtAHandOffStepAsOneAtATime) {
  struct Blocked {
    Torus torus;
    int threads;
    int stepsPerHandOff;  // 0: the bands' size chooses
  };
  const Blocked cases[] = {{{15, 64, 0}, 2, 8},   {{15, 64, 0}, 7, 3}, {{37, 513, 0}, 4, 5},
                           {{200, 65, 0}, 15, 2}, {{4, 130, 0}, 2, 4}, {{64, 1, 0}, 3, 2},
                           {{2048, 70, 0}, 15, 0}};
  const std::int64_t calls[] = {7, 1, 5, 16};
  for (const Blocked& blocked : cases) {
    for (const Generator generator : {Generator::counter, Generator::lcg}) {
      const RunSettings settings = settingsOf(blocked.torus, 0.5, generator);
      CompactLattice alone(settings, defaultPlaneEngine());
      CompactLattice banded(settings, defaultPlaneEngine());
      banded.setThreads(blocked.threads, 1, blocked.stepsPerHandOff);
      const auto where = [&] {
        return std::to_string(blocked.torus.rows) + " x " + std::to_string(blocked.torus.cols) +
               ", " + std::to_string(blocked.threads) + " threads, " +
               std::to_string(blocked.stepsPerHandOff) + " a hand-off, " + nameOf(generator);
      };
      for (const std::int64_t steps : calls) {
        std::vector<StepCounts> eachStep(static_cast<std::size_t>(steps));
        banded.advance(steps, eachStep.data());
        for (std::int64_t s = 0; s < steps; ++s) {
          alone.sweep();
          ASSERT_TRUE(alone.departures().counts() == eachStep[static_cast<std::size_t>(s)])
              << where() << ", step " << s << " of " << steps;
        }
        ASSERT_EQ(differences(alone, banded), "") << where() << ", after " << steps;
      }
    }
  }
}

// With an address space that has room for only a few threads' stacks (as
// under ulimit -v), the threads that start take the bands of those that
// could not, with the same bytes; run in a child, whose limit is its own.
TEST(Threads, BandsWhoseThreadsCannotStartAreSteppedByTheOthers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit";
#endif
  for (const Generator generator : {Generator::lcg, Generator::counter}) {
    const RunSettings settings = settingsOf({512, 512, 3}, 0.5, generator);
    CompactLattice alone(settings);
    CompactLattice threaded(settings);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      long pages = 0;
      std::ifstream("/proc/self/statm") >> pages;
      // Room for about two more 8 MiB stacks of the 14 helpers asked for.
      const auto room = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE)) + (rlim_t{20} << 20);
      const rlimit limit{room, room};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
      threaded.setThreads(15, 1);
      for (int step = 0; step < 3; ++step) {
        alone.sweep();
        threaded.sweep();
      }
      _exit(differences(alone, threaded).empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << nameOf(generator);
  }
}

TEST(PlaneEngines, AreChosenByNameOrTheBestThisProcessorRuns) {
  const std::vector<PlaneEngine> compiled = compiledPlaneEngines();
  EXPECT_EQ(compiled.back(), baselinePlaneEngine());
  EXPECT_TRUE(planeEngineRunsHere(bestPlaneEngine()));
  std::string error;
  EXPECT_EQ(planeEngineNamed("baseline", error), baselinePlaneEngine());
  for (const PlaneEngine engine : compiled) {
    error.clear();
    const PlaneEngine named = planeEngineNamed(planeEngineName(engine), error);
    if (planeEngineRunsHere(engine)) {
      EXPECT_EQ(named, engine) << planeEngineName(engine);
    } else {
      EXPECT_EQ(named, nullptr);
      EXPECT_EQ(error,
                std::string("this processor cannot run the engine ") + planeEngineName(engine));
    }
  }
  error.clear();
  EXPECT_EQ(planeEngineNamed("avx2", error), nullptr);
  EXPECT_NE(error.find("no engine 'avx2' in this build (it has "), std::string::npos) << error;
  EXPECT_NE(error.find(std::string(planeEngineName(baselinePlaneEngine())) + " and baseline)"),
            std::string::npos)
      << error;
}

// nelvar's engine, from the headers and cpuid alone: AVX2 where Highway's
// library says the processor runs it and pdep is fast, else the baseline.
TEST(PlaneEngines, NelvarTakesAvx2FromTheHeadersWhereItRunsAndPays) {
  const PlaneEngine avx2 = avx2PlaneEngine();
  // A null engine means this build has no AVX2 step, so the choice must fall to the baseline and
  // there is nothing more to compare.
  if (avx2 == nullptr) {
    EXPECT_EQ(headerOnlyPlaneEngine(), baselinePlaneEngine());
    return;
  }
  EXPECT_STREQ(planeEngineName(avx2), "AVX2");
  const std::vector<PlaneEngine> compiled = compiledPlaneEngines();
  EXPECT_EQ(std::count(compiled.begin(), compiled.end(), avx2), 1);
#if NELVAR_HWY_DISPATCH
  EXPECT_EQ(processorRunsAvx2(), (hwy::SupportedTargets() & HWY_AVX2) != 0);
#endif
  EXPECT_EQ(planeEngineRunsHere(avx2), processorRunsAvx2());
  // Being able to run is not enough to be chosen. With AVX2 present but a slow pdep,
  // planeEngineRunsHere still says yes while this choice is the baseline.
  EXPECT_EQ(headerOnlyPlaneEngine(),
            processorRunsAvx2() && !pdepIsSlow() ? avx2 : baselinePlaneEngine());
}

TEST(PlaneEngines, TheEnvironmentNamesOneOrLeavesTheBest) {
  const char* saved = std::getenv("NELVAR_ENGINE");
  const std::string restore = saved != nullptr ? saved : "";
  std::string error;
  ::setenv("NELVAR_ENGINE", "", 1);
  EXPECT_EQ(planeEngineOfEnvironment(error), bestPlaneEngine());
  ::setenv("NELVAR_ENGINE", "baseline", 1);
  EXPECT_EQ(planeEngineOfEnvironment(error), baselinePlaneEngine());
  ::setenv("NELVAR_ENGINE", "NOSUCH", 1);
  EXPECT_EQ(planeEngineOfEnvironment(error), nullptr);
  EXPECT_EQ(error.rfind("NELVAR_ENGINE: no engine 'NOSUCH' in this build", 0), 0u) << error;
  const std::string list = planeEngineList();
  EXPECT_NE(list.find("none chosen: NELVAR_ENGINE: no engine 'NOSUCH'"), std::string::npos) << list;
  // A value that would split the line, reach the terminal or fill the screen.
  ::setenv("NELVAR_ENGINE", ("avx2\n\x1b[2J" + std::string(5000, 'z')).c_str(), 1);
  EXPECT_EQ(planeEngineOfEnvironment(error), nullptr);
  EXPECT_EQ(error.rfind("NELVAR_ENGINE: no engine 'avx2\\x0a\\x1b[2J" + std::string(23, 'z') +
                            "'... in this build (it has ",
                        0),
            0u)
      << error;
  if (saved != nullptr) {
    ::setenv("NELVAR_ENGINE", restore.c_str(), 1);
  } else {
    ::unsetenv("NELVAR_ENGINE");
  }
}

}  // namespace
