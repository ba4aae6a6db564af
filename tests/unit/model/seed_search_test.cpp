#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/lattice.h"
#include "model/seed_search.h"

namespace {

std::vector<FillClass> fillOf(const Lattice& run) {
  std::vector<FillClass> sites;
  for (int i = 0; i < run.rowCount(); ++i) {
    for (int j = 0; j < run.colCount(); ++j) {
      const Cell& cell = run.at(i, j);
      sites.push_back(!cell.isOccupied()           ? FillClass::empty
                      : cell.species() == speciesA ? FillClass::a
                                                   : FillClass::b);
    }
  }
  return sites;
}

TEST(SeedSearch, BitThirtyOneOfTheSeedNeverReachesADraw) {
  for (const std::uint32_t seed : {0u, 12345u, 1700000000u, 0x7FFFFFFFu}) {
    RandomSource low(seed);
    RandomSource high(seed + 0x80000000u);
    for (int k = 0; k < 10000; ++k) ASSERT_EQ(low.nextDraw(), high.nextDraw()) << seed << " " << k;
  }
}

TEST(SeedSearch, FindsTheOneSeedOfAnInitialLatticeModuloTwoToThe31) {
  for (const double density : {0.5, 0.1}) {
    for (const std::uint32_t seed : {1700000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      const std::vector<FillClass> sites = fillOf(Lattice(30, 30, density, seed));
      EXPECT_EQ(seedsOfFill(sites, density, 8), std::vector<std::uint32_t>{seed & 0x7FFFFFFFu})
          << density << " " << seed;
    }
  }
  // One thread, or none asked for (counted as one), finds the same.
  for (const unsigned threads : {0u, 1u}) {
    const std::vector<FillClass> sites = fillOf(Lattice(30, 30, 0.5, 1700000000u));
    EXPECT_EQ(seedsOfFill(sites, 0.5, threads), std::vector<std::uint32_t>{1700000000u});
  }
}

TEST(SeedSearch, FindsNothingAtTheOtherDensityOrForAnImpossibleLattice) {
  EXPECT_TRUE(seedsOfFill(fillOf(Lattice(30, 30, 0.5, 1700000000u)), 0.1, 8).empty());
  EXPECT_TRUE(seedsOfFill(fillOf(Lattice(30, 30, 0.1, 1700000000u)), 0.5, 1).empty());
  // Every site A: no seed gives 900 fill draws of A in a row.
  EXPECT_TRUE(seedsOfFill(std::vector<FillClass>(900, FillClass::a), 0.1, 8).empty());
}

TEST(SeedSearch, FindsEverySeedOfASmallLattice) {
  // Sixteen sites leave a few hundred seeds: each must give the lattice, and
  // the one it was made with must be among them.
  const Lattice small(4, 4, 0.5, 424242u);
  const std::vector<FillClass> sites = fillOf(small);
  const std::vector<std::uint32_t> seeds = seedsOfFill(sites, 0.5, 8);
  EXPECT_GT(seeds.size(), 1u);
  EXPECT_TRUE(std::binary_search(seeds.begin(), seeds.end(), 424242u));
  for (const std::uint32_t seed : seeds) EXPECT_EQ(fillOf(Lattice(4, 4, 0.5, seed)), sites) << seed;
}

// However wide the rarest class is (an empty site keeps 9 draws in 10 at
// density 0.1), whole sets of states are ruled out before any is tested
// alone: about one state in four words of the pivot's class, at most 2^16
// times 128, where testing each state of the class would be 2^31 times
// its share.
TEST(SeedSearch, TestsABoundedNumberOfStatesOneByOneWhateverTheClasses) {
  const std::vector<FillClass> genuine = fillOf(Lattice(30, 30, 0.5, 1700000000u));
  for (const double density : {0.5, 0.1}) {
    for (const FillClass only : {FillClass::empty, FillClass::a, FillClass::b}) {
      const SeedSearch search = searchSeeds(std::vector<FillClass>(900, only), density, 8);
      EXPECT_TRUE(search.seeds.empty());
      EXPECT_LE(search.candidates, 128u << 16) << density << " " << static_cast<int>(only);
    }
    EXPECT_LE(searchSeeds(genuine, density, 8).candidates, 128u << 16) << density;
  }
}

// With an address space that has room for only a few threads' stacks (as
// under ulimit -v), the search runs on the threads that could start and
// finds the same seeds; run in a child, whose limit is its own.
TEST(SeedSearch, RunsOnTheThreadsThatCouldStart) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit";
#endif
  const std::vector<FillClass> sites = fillOf(Lattice(4, 4, 0.5, 424242u));
  const std::vector<std::uint32_t> expected = seedsOfFill(sites, 0.5, 2);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // Room for about three more 8 MiB stacks of the 64 threads asked for.
    const auto room = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE)) + (rlim_t{28} << 20);
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    _exit(seedsOfFill(sites, 0.5, 64) == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
