// The scan's two branches: runs that start from a jam band, and ramps whose
// runs continue the previous density's final states.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "model/compact_lattice.h"
#include "model/initial_fill.h"
#include "support/csv.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

const std::string scan = NELVAR_SCAN_PROGRAM;

CommandResult runScan(const std::string& arguments) {
  return runCommand(shellQuoted(scan) + " --quiet " + arguments);
}

// Around the documented order of the sites (by (i * cols + j * rows) mod
// sites, then row-major), a jam ring is one arc: A, then B, then empty.
bool isOneBand(const CompactLattice& torus) {
  const int rows = torus.rowCount(), cols = torus.colCount();
  const std::int64_t sites = std::int64_t{rows} * cols;
  std::vector<std::int64_t> order(static_cast<std::size_t>(sites));
  std::iota(order.begin(), order.end(), 0);
  const auto phase = [&](std::int64_t s) { return (s / cols * cols + s % cols * rows) % sites; };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::int64_t x, std::int64_t y) { return phase(x) < phase(y); });
  std::string held;
  for (const std::int64_t s : order) {
    const int i = static_cast<int>(s / cols), j = static_cast<int>(s % cols);
    held += !torus.isOccupied(i, j) ? '.' : torus.species(i, j) == speciesA ? 'A' : 'B';
  }
  // Turned so that it starts where an A follows an empty site: then A...B...empty.
  const std::size_t at = (held + held).find(".A");
  if (at != std::string::npos)
    std::rotate(held.begin(), held.begin() + static_cast<std::ptrdiff_t>((at + 1) % held.size()),
                held.end());
  const std::size_t a = held.find_first_not_of('A'), b = held.find_first_not_of('B', a);
  return held.find_first_not_of('.', b) == std::string::npos;
}

TEST(ScanStart, JamAndRingStartsHaveCanonicalCountsAndReplayExactly) {
  for (const Generator generator : {Generator::lcg, Generator::counter}) {
    for (const auto& [rows, cols, density] :
         {std::tuple{8, 8, 0.25}, std::tuple{6, 10, 0.5}, std::tuple{13, 5, 0.1},
          std::tuple{9, 9, 0.0}, std::tuple{4, 70, 1.0}, std::tuple{1, 1, 1.0}}) {
      const CanonicalCounts counts = canonicalCounts(rows, cols, density);
      for (const Start start : {Start::jam, Start::ring}) {
        const CompactLattice torus(settingsOf(rows, cols, density, seedOfSecond(1700000003),
                                              generator, Fill::bernoulli, start));
        EXPECT_EQ(torus.particleCount(speciesA), counts.a);
        EXPECT_EQ(torus.particleCount(speciesB), counts.b);
      }
      const CompactLattice ring(settingsOf(rows, cols, density, seedOfSecond(1700000003), generator,
                                           Fill::bernoulli, Start::ring));
      // A full torus has no empty site to tell the band's start by.
      if (density < 1) {
        EXPECT_TRUE(isOneBand(ring)) << rows << "x" << cols << " at " << density;
      }
    }
  }
  const std::string options =
      "--start random,jam,ring --density 0.1,0.3 --size 8,6x10 --runs 3 --steps 20 --generator "
      "counter";
  const CommandResult once = runScan(options + " --threads 1 -o /dev/null --series -");
  const CommandResult again = runScan(options + " --threads 4 -o /dev/null --series -");
  ASSERT_EQ(once.exitStatus, 0) << once.err;
  EXPECT_EQ(once.out, again.out);
  const CommandResult table = runScan(options);
  const auto rows = csvRows(table.out);
  ASSERT_EQ(rows.size(), 3u * 2 * 2 * 3);
  int jams = 0;
  for (const auto& row : rows) {
    EXPECT_EQ(row.at("ramp"), "none");
    if (row.at("start") == "random") continue;
    ++jams;
    const CanonicalCounts counts = canonicalCounts(
        std::stoi(row.at("rows")), std::stoi(row.at("cols")), std::stod(row.at("density")));
    EXPECT_EQ(std::stoll(row.at("A")), counts.a);
    EXPECT_EQ(std::stoll(row.at("B")), counts.b);
  }
  EXPECT_EQ(jams, 24);
}

// Each run of a chain is the previous density's final state with its counts
// brought to the canonical ones, stepped on: replayed here by hand.
TEST(ScanRamp, EachDensityContinuesThePreviousOnesFinalState) {
  struct Case {
    std::string options;
    std::vector<double> chain;  // in the order the ramp goes
    Start start;
    Generator generator;
  };
  const Case cases[] = {
      {"--ramp up --density 0.4,0.1,0.25", {0.1, 0.25, 0.4}, Start::random, Generator::lcg},
      {"--ramp down --density 0.1,0.25,0.4", {0.4, 0.25, 0.1}, Start::random, Generator::lcg},
      {"--ramp down --density 0.1,0.25,0.4 --start jam --generator counter",
       {0.4, 0.25, 0.1},
       Start::jam,
       Generator::counter},
  };
  for (const Case& c : cases) {
    const CommandResult result = runScan(c.options + " --size 10x12 --runs 2 --steps 15");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto rows = csvRows(result.out);
    ASSERT_EQ(rows.size(), 6u);
    for (std::int64_t second = 1700000000; second < 1700000002; ++second) {
      CompactLattice torus(settingsOf(10, 12, c.chain[0], seedOfSecond(second), c.generator,
                                      Fill::bernoulli, c.start));
      for (std::size_t d = 0; d < c.chain.size(); ++d) {
        if (d > 0) {
          const CanonicalCounts counts = canonicalCounts(10, 12, c.chain[d]);
          torus.changeParticles(counts.a, counts.b);
        }
        const auto& row = rows[d * 2 + static_cast<std::size_t>(second - 1700000000)];
        EXPECT_EQ(std::stod(row.at("density")), c.chain[d]) << c.options;
        EXPECT_EQ(row.at("ramp"), c.options.substr(7, c.options.find(' ', 7) - 7));
        EXPECT_EQ(std::stoll(row.at("A")), torus.particleCount(speciesA)) << c.options << " " << d;
        EXPECT_EQ(std::stoll(row.at("B")), torus.particleCount(speciesB)) << c.options << " " << d;
        if (d > 0 || c.start == Start::jam) {
          const CanonicalCounts counts = canonicalCounts(10, 12, c.chain[d]);
          EXPECT_EQ(torus.particleCount(speciesA), counts.a);
          EXPECT_EQ(torus.particleCount(speciesB), counts.b);
        }
        torus.sweep();
        EXPECT_EQ(std::stoll(row.at("current_first")), torus.departures().counts().netCurrent())
            << c.options << " " << d;
        for (int t = 1; t < 15; ++t) torus.sweep();
      }
    }
  }
  const CommandResult sorted =
      runScan("--ramp up --density 0.4,0.1 --runs 1 --steps 3 -o /dev/null");
  EXPECT_EQ(sorted.err, "nelvar-scan: note: --ramp up: the densities run from lowest to highest\n");
}

// A share that begins in the middle of a chain recomputes the chain's
// prefix, so that the parts joined are the whole scan byte for byte.
TEST(ScanRamp, SharesOfARampJoinToTheWholeScan) {
  const TempFolder dir{"ramp"};
  const std::string options =
      "--ramp down --start random,jam --density 0.1:0.4:0.1 --bias 0.9 --size 12,7x9 --runs 5 "
      "--steps 40";
  ASSERT_EQ(runScan(options + " -o " + dir.file("whole.csv") + " --series " + dir.file("ws.csv"))
                .exitStatus,
            0);
  for (const int shares : {3, 8}) {
    std::string parts;
    for (int k = 1; k <= shares; ++k) {
      const std::string part = dir.file(std::to_string(shares) + "-" + std::to_string(k));
      std::string share = options;
      share += " --threads 3 --shard " + std::to_string(k) + "/" + std::to_string(shares);
      share += " -o " + part + ".csv --series ";
      share += part + "-s.csv";
      const CommandResult result = runScan(share);
      ASSERT_EQ(result.exitStatus, 0) << result.err;
      parts += " ";
      parts += part + ".csv ";
      parts += part + "-s.csv";
    }
    std::string join = options;
    join += " --join --shards " + std::to_string(shares) + parts;
    join += " -o " + dir.file("joined.csv") + " --series " + dir.file("js.csv");
    const CommandResult joined = runScan(join);
    ASSERT_EQ(joined.exitStatus, 0) << joined.err;
    EXPECT_EQ(readFile(dir.file("joined.csv")), readFile(dir.file("whole.csv"))) << shares;
    EXPECT_EQ(readFile(dir.file("js.csv")), readFile(dir.file("ws.csv"))) << shares;
  }
}

// mobility reads the same whatever the run began from: about 1 in free flow
// for a random start and for a jam start that dissolved (64 x 64 at 0.06),
// low in a jam whether it formed, was started or was ramped into (0.3).
TEST(ScanStart, MobilityMeansTheSameForEveryStartAndRamp) {
  struct Case {
    std::string options;
    double low, high;
  };
  const Case cases[] = {
      {"--start random,jam --density 0.06", 0.85, 1.1},
      {"--start random,jam --density 0.3", 0.0, 0.2},
      {"--ramp down --density 0.4,0.3", 0.0, 0.2},
  };
  for (const Case& c : cases) {
    const CommandResult table =
        runScan(c.options + " --size 64 --warmup 4000 --measure 1000 --runs 3 --threads 4");
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    const auto rows = csvRows(table.out);
    EXPECT_EQ(rows.size(), 6u) << c.options;
    for (const auto& row : rows) {
      const double mobility = std::stod(row.at("mobility"));
      EXPECT_GE(mobility, c.low) << c.options << " " << row.at("start") << row.at("density");
      EXPECT_LE(mobility, c.high) << c.options << " " << row.at("start") << row.at("density");
    }
  }
}

// The jam rule flags a bias-1 run with about half of its particles in one jam
// (the rest a gas that still flows), and the many small jams of a large torus
// whose whole-torus Phi_max stays far under any threshold; the gas beside it
// reads free.
TEST(ScanJamRule, FlagsAHalfJamAndTheJamsOfALargeTorus) {
  struct Case {
    std::string options;
    bool jammed;
    double largestLow, largestHigh, mobilityLow, mobilityHigh;
  };
  const Case cases[] = {
      {"--size 64 --density 0.12 --bias 1 --first-second 1700000001 --warmup 5000 --measure 2000",
       true, 0.4, 0.6, 0.3, 0.7},
      {"--size 512 --density 0.24 --warmup 1000 --measure 1000", true, 0.02, 0.3, 0.0, 0.2},
      {"--size 512 --density 0.1 --warmup 1000 --measure 1000", false, 0.0, 0.01, 0.9, 1.0},
  };
  for (const Case& c : cases) {
    const CommandResult table = runScan(c.options + " --runs 1");
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    const auto rows = csvRows(table.out);
    ASSERT_EQ(rows.size(), 1u) << c.options;
    const auto& row = rows[0];
    EXPECT_EQ(row.at("jammed"), c.jammed ? "1" : "0") << c.options;
    const double largest = std::stod(row.at("largest_cluster"));
    const double mobility = std::stod(row.at("mobility"));
    EXPECT_GE(largest, c.largestLow) << c.options;
    EXPECT_LE(largest, c.largestHigh) << c.options;
    EXPECT_GE(mobility, c.mobilityLow) << c.options;
    EXPECT_LE(mobility, c.mobilityHigh) << c.options;
    if (c.jammed) {
      EXPECT_FALSE(row.at("tau_jam").empty()) << c.options;
    }
  }
}

// The jam start is the jammed branch: after its warm-up it carries the
// current of the ramp-down branch at the same density, and it dissolves
// where that branch does (64 x 64 at bias 0.9: jammed at 0.12, free at 0.10).
TEST(ScanStart, AJamStartCarriesTheRampDownBranchsCurrentAndDissolvesWhereItDoes) {
  const std::string window = " --size 64 --warmup 5000 --measure 5000 --runs 4 -o /dev/null";
  const CommandResult jam = runScan("--start jam --density 0.10,0.12,0.16 --summary -" + window);
  const CommandResult ramp = runScan("--ramp down --density 0.10:0.30:0.02 --summary -" + window);
  ASSERT_EQ(jam.exitStatus, 0) << jam.err;
  ASSERT_EQ(ramp.exitStatus, 0) << ramp.err;
  std::map<std::string, std::map<std::string, std::string>> rampAt;
  for (const auto& row : csvRows(ramp.out)) rampAt[row.at("density")] = row;
  const auto jamRows = csvRows(jam.out);
  ASSERT_EQ(jamRows.size(), 3u);
  for (const auto& row : jamRows) {
    const std::string& density = row.at("density");
    const auto& branch = rampAt.at(density);
    EXPECT_EQ(row.at("p_jam"), branch.at("p_jam")) << density;
    EXPECT_EQ(row.at("p_jam"), density == "0.1" ? "0" : "1") << density;
    if (density == "0.1") continue;
    const double current = std::stod(row.at("current_per_length_jammed"));
    const double branchCurrent = std::stod(branch.at("current_per_length_jammed"));
    EXPECT_NEAR(current / branchCurrent, 1, 0.1) << density;
  }
}

}  // namespace
