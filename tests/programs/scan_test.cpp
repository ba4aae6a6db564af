/*
 * Runs the nelvar-scan program through the shell and compares what it prints and writes with
 * reference reports, with the older lattice stepped alongside, and with its own output under other
 * thread counts and shares. A typical test builds a string of options, hands it to the program,
 * and reads the tables back as text from a temporary folder. For the exactness tests the series
 * table is first rewritten as the step lines of a report, so that two programs with different
 * formats can be compared as strings. Run splitting, the progress line and the lattice's edge
 * cases are also tested by direct calls, without starting a process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "io/progress_bar.h"
#include "io/value_lists.h"
#include "model/lattice.h"
#include "scan/scan_picture.h"
#include "scan/scan_plan.h"
#include "scan/scan_run.h"
#include "scan/scan_runner.h"
#include "support/csv.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

const std::string scan = NELVAR_SCAN_PROGRAM;
const std::string dataDir = NELVAR_TEST_DATA_DIR;

// The arguments go into the shell command unquoted, so one string can carry several options, but a
// value with spaces or shell characters has to be quoted by the caller. With --quiet, standard
// error can be compared with the exact messages a test expects.
CommandResult runScan(const std::string& arguments) {
  return runCommand(shellQuoted(scan) + " --quiet " + arguments);
}

// The series rows of one run as the report's step lines.
std::string asStepLines(const std::string& series) {
  // The order must match series fields 6 to 14, because labels[c] is paired with field 6 + c by
  // position alone. Swapping two labels would make the comparisons with the reports fail although
  // the counts are right.
  static const char* const labels[] = {"A_N", "A_E", "A_S", "A_O", "B_N",
                                       "B_E", "B_S", "B_O", "TOT"};
  std::string out;
  const std::vector<std::string> lines = csvLines(series);
  // Starts at 1 to pass over the header row of the table.
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> f = csvFields(lines[k]);
    // Field 5 leads the line. The space added here and the one before each label give two spaces
    // ahead of A_N, as in "7  A_N 3 A_E 0", which is the spacing stepLinesOfReport looks for.
    out += f.at(5) + " ";
    for (std::size_t c = 0; c < 9; ++c) out += std::string(" ") + labels[c] + " " + f.at(6 + c);
    out += "\n";
  }
  return out;
}

// Keeps the lines that hold A_N with two spaces before it and one after, and drops the rest of the
// report, so that what remains can equal the output of asStepLines.
std::string stepLinesOfReport(const std::string& report) {
  std::string out;
  for (const std::string& line : csvLines(report)) {
    if (line.find("  A_N ") != std::string::npos) out += line + "\n";
  }
  return out;
}

// Returns the series table of a single run as text, sending the runs table to /dev/null. The file
// series.csv in the given folder is replaced by the next call, so a test that needs two series
// must keep the returned strings.
std::string seriesOf(const std::string& arguments, const TempFolder& dir) {
  const CommandResult result =
      runScan(arguments + " --runs 1 -o /dev/null --series " + dir.file("series.csv"));
  // EXPECT rather than ASSERT, since GoogleTest's fatal assertions return without a value and do
  // not compile in a function that returns a string.
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  return readFile(dir.file("series.csv"));
}

TEST(ScanExactness, SeriesOfTheTwoConfigurationsEqualTheReferenceReports) {
  const TempFolder dir{"scan"};
  // Apart from the density the scan runs on its defaults, so a change to the default size, bias,
  // step count or first second also breaks this test.
  for (const auto& [name, density] : {std::pair{"dense", "0.5"}, std::pair{"sparse", "0.1"}}) {
    const std::string golden = readFile(dataDir + "/" + name + "-1700000000.txt");
    // Without this check, an empty reference and an empty series would compare equal and the test
    // would pass having compared nothing.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(asStepLines(seriesOf(std::string("--density ") + density, dir)),
              stepLinesOfReport(golden))
        << name;
  }
}

// No stored files here: the dense and sparse programs are run at a fixed time, and the scan is
// given that same second through --first-second.
TEST(ScanExactness, OtherSecondsEqualTheRealProgramUnderAFrozenClock) {
  const TempFolder dir{"scan"};
  for (const auto& [program, density] :
       {std::pair{NELVAR_DENSE_PROGRAM, "0.5"}, std::pair{NELVAR_SPARSE_PROGRAM, "0.1"}}) {
    // The last second is 4294967302, which does not fit in 32 bits and whose low 32 bits are 6.
    // Both programs must therefore turn such a second into the same starting state.
    for (const long long second : {1700000001LL, 1700003600LL, 4294967295LL + 7}) {
      // Standard input comes from /dev/null, so a program that reads it meets the end of the file
      // at once instead of waiting.
      const CommandResult report =
          runCommand(frozenClock(second) + shellQuoted(program) + " </dev/null");
      ASSERT_EQ(report.exitStatus, 0);
      const std::string args =
          std::string("--density ") + density + " --first-second " + std::to_string(second);
      EXPECT_EQ(asStepLines(seriesOf(args, dir)), stepLinesOfReport(report.out))
          << density << " at " << second;
    }
  }
}

// The parameters of a case live in the name of its reference file, so adding a well-named file to
// the folder adds a case with no change to the code.
TEST(ScanExactness, OtherDensitiesBiasesAndSizesEqualTheReferenceStepLines) {
  const TempFolder dir{"scan"};
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dataDir + "/scan")) {
    // second1700000000-density0.3-bias0.75-17x23-steps60.txt
    long long second = 0;
    double density = 0;
    double bias = 0;
    int rows = 0;
    int cols = 0;
    int steps = 0;
    const std::string name = entry.path().filename().string();
    // All six values must be read. A misnamed file stops the test here rather than running the
    // scan with the zeros set above.
    ASSERT_EQ(std::sscanf(name.c_str(), "second%lld-density%lf-bias%lf-%dx%d-steps%d.txt", &second,
                          &density, &bias, &rows, &cols, &steps),
              6)
        << name;
    // The stream prints doubles with at most six significant digits, so 0.75 goes back to the scan
    // as 0.75. A reference with a longer density or bias would be run at a rounded value.
    std::ostringstream args;
    args << "--first-second " << second << " --density " << density << " --bias " << bias
         << " --size " << rows << "x" << cols << " --steps " << steps;
    // The reference file is compared whole, without stepLinesOfReport, so it must hold nothing but
    // step lines.
    EXPECT_EQ(asStepLines(seriesOf(args.str(), dir)), readFile(entry.path().string())) << name;
    ++files;
  }
  // An empty folder would skip the loop and pass without testing anything.
  EXPECT_GT(files, 0);
}

// The scan's engine against the reference lattice stepped here, including the
// edges: no particle, a full torus, one site, no bias and full bias.
TEST(ScanExactness, RunsEqualTheReferenceLatticeOnEdgeParameters) {
  struct Case {
    double density;
    double bias;
    int rows;
    int cols;
  };
  // Shapes such as 12 by 7 and 5 by 40 matter as much as the extreme densities: on a square torus,
  // rows and columns swapped by mistake could go unnoticed.
  const Case cases[] = {{0.0, 0.9, 30, 30}, {1.0, 0.9, 30, 30}, {0.5, 0.9, 1, 1},
                        {1.0, 0.9, 1, 1},   {0.5, 0.5, 12, 7},  {0.4, 1.0, 9, 16},
                        {0.5, 0.9, 2, 3},   {0.33, 0.0, 5, 40}};
  // Stays false throughout, so runOnce is expected to finish the run and return true.
  const std::atomic<bool> stop{false};
  for (const Case& c : cases) {
    const std::uint32_t seed = 1700000042;
    RunResult result;
    ASSERT_TRUE(
        runOnce({c.density, c.bias, {c.rows, c.cols}, {0, 30}}, seed, {}, {true}, stop, result));
    // Takes the same seed as the run, and takes the bias last, after the seed, whereas the cases
    // list density and bias before the size.
    Lattice reference(c.rows, c.cols, c.density, seed, c.bias);
    std::int64_t a = 0;
    std::int64_t b = 0;
    for (int i = 0; i < c.rows; ++i) {
      for (int j = 0; j < c.cols; ++j) {
        // Occupancy is tested first, so the species of an empty site is never asked for. The two
        // sums add 0 or 1 per site.
        a += reference.at(i, j).isOccupied() && reference.at(i, j).species() == speciesA;
        b += reference.at(i, j).isOccupied() && reference.at(i, j).species() != speciesA;
      }
    }
    // Both counts were taken before the first sweep, so a difference here points to the filling of
    // the lattice and not to its movement.
    EXPECT_EQ(result.particles.a, a);
    EXPECT_EQ(result.particles.b, b);
    for (std::size_t t = 0; t < result.stepCounts.size(); ++t) {
      // The sweep has to come before the read: departures() is compared with the counts of the
      // step just made, so entry t belongs to sweep t + 1.
      reference.sweep();
      // Stops at the first step that differs. Later steps start from the state it left, so their
      // differences would add nothing.
      ASSERT_TRUE(result.stepCounts[t] == reference.departures().counts())
          << c.density << " " << c.bias << " " << c.rows << "x" << c.cols << " step " << t;
    }
  }
}

TEST(ScanEdges, NothingMovesWithoutParticlesOrOnAFullTorusAndBiasOneNeverHopsBack) {
  const TempFolder dir{"scan"};
  for (const std::string density : {"0", "1"}) {
    const CommandResult result = runScan("--density " + density + " --runs 5 --steps 20");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> lines = csvLines(result.out);
    // One header and five runs.
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t k = 1; k < lines.size(); ++k) {
      const std::vector<std::string> f = csvFields(lines[k]);
      // The default torus has 30 x 30 = 900 sites, so the bound of 898 below lets two of them stay
      // empty.
      const int particles = std::stoi(f.at(6)) + std::stoi(f.at(7));
      // A full torus leaves a site empty only where its fill draw is 32767,
      // whose deviate 1 is not below the density 1.
      EXPECT_TRUE(density == "0" ? particles == 0 : particles >= 898) << lines[k];
      EXPECT_EQ(f.at(8), "0") << lines[k];                          // first-step current
      // With no particles the blocked share is written as 0, not left empty.
      EXPECT_EQ(f.at(28), density == "0" ? "0" : "1") << lines[k];  // blocked
    }
  }
  const std::vector<std::string> series =
      csvLines(seriesOf("--density 0.2 --bias 1 --size 16x9 --steps 50", dir));
  // The header and one row for each of the 50 steps.
  ASSERT_EQ(series.size(), 51u);
  for (std::size_t k = 1; k < series.size(); ++k) {
    const std::vector<std::string> f = csvFields(series[k]);
    // Joined as text, so a single comparison covers four counts; a 3 in the second would read
    // 0300.
    EXPECT_EQ(f.at(8) + f.at(9) + f.at(10) + f.at(11), "0000") << series[k];  // A_S A_O B_N B_E
  }
}

// A full torus of an odd number of sites: every exact start holds
// round(rho R C / 2) A and B what is left, one fewer (docs/statistics.md).
TEST(ScanEdges, ExactStartsOnAFullOddTorusGiveBOneFewer) {
  const CommandResult result = runScan(
      "--density 1 --size 5,7x9,4x6 --start random,jam,ring --fill canonical --runs 1 "
      "--steps 1");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::vector<std::string> lines = csvLines(result.out);
  // Three sizes by three starts by one run make nine rows, plus the header.
  ASSERT_EQ(lines.size(), 10u);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> f = csvFields(lines[k]);
    const std::string sites = f.at(3) + "x" + f.at(4);
    // Half of 25 sites is 12.5, rounded to 13 A with 12 left for B; half of 63 is 31.5, giving 32
    // and 31. The 24 sites of 4x6 are the even case and split 12 and 12.
    const std::string expected = sites == "5x5" ? "13 12" : sites == "7x9" ? "32 31" : "12 12";
    EXPECT_EQ(f.at(6) + " " + f.at(7), expected) << lines[k];
  }
}

// The search adds 65536 to the seed each time, so only its upper 16 bits change. After 65536 tries
// it would be back at 0, so the loop ends only because such a seed exists.
TEST(ScanEdges, FullTorusKeepsTheSiteWhoseFillDrawIsTheLargest) {
  // Seed whose first draw is 32767: the first site stays empty at density 1.
  std::uint32_t seed = 0;
  while (drawFromState(advancedState(seed)) != largestDraw) seed += 1u << 16;
  const ScanLattice torus(1, 1, 1.0, seed, 0.9);
  EXPECT_EQ(torus.particleCount(speciesA) + torus.particleCount(speciesB), 0);
}

TEST(ScanOrder, ThreadCountsGiveTheSameBytes) {
  const TempFolder dir{"scan"};
  const std::string common =
      " --density 0.1:0.9:0.2 --bias 0.7,1 --size 30,8x12 --runs 13 --steps 25";
  // Filled by the run on one thread and compared with the run on eight, so 1 must stay first in
  // the list below.
  std::string first[3];
  for (const int threads : {1, 8}) {
    const std::string t = std::to_string(threads);
    std::string arguments = common;
    arguments += " --threads " + t;
    arguments += " -o " + dir.file(t + ".csv");
    arguments += " --series " + dir.file(t + "-series.csv");
    arguments += " --svg " + dir.file(t + ".svg");
    const CommandResult result = runScan(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string outputs[3] = {readFile(dir.file(t + ".csv")),
                                    readFile(dir.file(t + "-series.csv")),
                                    readFile(dir.file(t + ".svg"))};
    for (int k = 0; k < 3; ++k) {
      if (threads == 1) {
        first[k] = outputs[k];
        EXPECT_FALSE(first[k].empty());
      } else {
        EXPECT_EQ(outputs[k], first[k]) << k;
      }
    }
  }
  // Point by point in the order given, second by second within a point.
  const std::vector<std::string> rows = csvLines(first[0]);
  // Five densities, two biases, two sizes and 13 runs make 260 rows after the header.
  ASSERT_EQ(rows.size(), 1u + 5 * 2 * 2 * 13);
  EXPECT_EQ(rows[1].rfind("1700000000,0.1,0.7,30,30,25,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[13].rfind("1700000012,0.1,0.7,30,30,", 0), 0u) << rows[13];
  EXPECT_EQ(rows[14].rfind("1700000000,0.3,0.7,30,30,", 0), 0u) << rows[14];
  // Density changes fastest, then bias, then size. One bias takes 5 x 13 = 65 rows, so row 66 is
  // the first with bias 1, still at 30 by 30; the 8 by 12 torus comes in the second half.
  EXPECT_EQ(rows[66].rfind("1700000000,0.1,1,30,30,", 0), 0u) << rows[66];
  EXPECT_EQ(rows.back().rfind("1700000012,0.9,1,8,12,", 0), 0u) << rows.back();
}

// Two runs on twelve threads: each run steps in bands on six of them.
TEST(Threads, ARunSplitOverIdleThreadsGivesTheSameBytes) {
  const TempFolder dir{"scan"};
  for (const std::string generator : {"lcg", "counter"}) {
    std::string outputs[2];
    for (const int threads : {1, 12}) {
      const std::string t = std::to_string(threads);
      std::string arguments = "--size 600x513 --runs 2 --steps 8 --quiet --generator ";
      arguments.append(generator).append(" --threads ").append(t);
      arguments.append(" -o ").append(dir.file(t + ".csv"));
      arguments.append(" --series ").append(dir.file(t + "-series.csv"));
      const CommandResult result = runScan(arguments);
      ASSERT_EQ(result.exitStatus, 0) << result.err;
      // Table and series are joined into one string, so the comparison after the loop covers both.
      // Slot 0 holds the run on one thread.
      outputs[threads == 1 ? 0 : 1] =
          readFile(dir.file(t + ".csv")) + readFile(dir.file(t + "-series.csv"));
    }
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_EQ(outputs[1], outputs[0]) << generator;
  }
}

TEST(ScanOrder, SharesJoinedInOrderAreTheWholeScan) {
  const TempFolder dir{"scan"};
  const std::string common = " --density 0.2,0.6 --size 10 --runs 7 --steps 12 --threads 3";
  ASSERT_EQ(
      runScan(common + " -o " + dir.file("whole.csv") + " --series " + dir.file("whole-series.csv"))
          .exitStatus,
      0);
  // The suffix picks the table under test: the empty one is the runs table, written with -o, and
  // the other is the series, for which the runs table is thrown away.
  for (const std::string table : {"", "-series"}) {
    std::string joined;
    for (int k = 1; k <= 3; ++k) {
      const std::string part = dir.file(std::to_string(k) + table + ".csv");
      const std::string option = table.empty() ? " -o " : " -o /dev/null --series ";
      std::string arguments = common + " --shard " + std::to_string(k);
      arguments += "/3" + option;
      arguments += part;
      ASSERT_EQ(runScan(arguments).exitStatus, 0);
      const std::string text = readFile(part);
      // Each share writes its own header, so the first line is cut from all but the first part
      // before they are joined.
      joined += k == 1 ? text : text.substr(text.find('\n') + 1);
    }
    EXPECT_EQ(joined, readFile(dir.file("whole" + table + ".csv"))) << table;
  }
  // More shares than runs: some are the header alone.
  const CommandResult empty = runScan("--density 0.5 --runs 2 --shard 2/5");
  // Split evenly, share 2 of 5 would run from 2 x 1 / 5 = 0 to 2 x 2 / 5 = 0, which is no run at
  // all. An empty share still counts as success.
  EXPECT_EQ(empty.exitStatus, 0);
  EXPECT_EQ(csvLines(empty.out).size(), 1u);
}

TEST(ScanOrder, SharesCoverEveryRunOnceWithEqualWork) {
  const std::vector<ScanPlan> plans = {
      ScanPlan({0.5}, {0.9}, {{30, 30}}, 1, 0),
      ScanPlan({0.5}, {0.9}, {{30, 30}}, 7, 0),
      ScanPlan({0.1, 0.5}, {0.9}, {{30, 30}}, 950, 0),
      ScanPlan({0.5}, {0.9}, {{30, 30}}, 1000003, 0),
      ScanPlan({0.1, 0.5, 0.9}, {0.6, 0.9}, {{30, 30}, {64, 64}, {128, 128}}, 7, 0),
      ScanPlan({0.5}, {0.9}, {{100, 1}, {3, 2}, {1, 1}}, 400, 0),
      ScanPlan({0.5}, {0.9}, {{30, 30}, {8, 8}}, 50, 0, {{10, 5}, {300, 100}, {0, 1}}),
      // One run of more work than a share: some shares are empty.
      ScanPlan({0.5}, {0.9}, {{2, 3}, {1000, 1000}}, 3, 0),
  };
  for (const ScanPlan& plan : plans) {
    // The most work a single run of the plan can hold, used as the tolerance below: shares are cut
    // between runs, so they cannot all hit the equal split exactly. The factors are widened to 64
    // bits before multiplying, so the product does not overflow int.
    std::uint64_t largestRun = 0;
    for (const TorusSize& size : plan.sizes())
      largestRun = std::max(largestRun, std::uint64_t(size.rows) * std::uint64_t(size.cols) *
                                            std::uint64_t(plan.maximumSteps()));
    // With 1000 shares some of these plans have fewer runs than shares, so empty ranges are tested
    // too.
    for (const std::int64_t n : {1LL, 2LL, 3LL, 16LL, 1000LL}) {
      const double equal = static_cast<double>(plan.work()) / static_cast<double>(n);
      std::uint64_t next = 0;
      for (std::int64_t k = 1; k <= n; ++k) {
        const RunRange share = plan.share(k, n);
        // Each share must begin where the one before ended. Together with the check after the loop
        // that the last ends at runCount(), this shows that no run is left out or done twice.
        EXPECT_EQ(share.begin, next);
        const double work =
            static_cast<double>(plan.workBefore(share.end) - plan.workBefore(share.begin));
        EXPECT_LE(std::abs(work - equal), static_cast<double>(largestRun))
            << plan.runCount() << " runs, share " << k << " of " << n;
        next = share.end;
      }
      EXPECT_EQ(next, plan.runCount());
    }
  }
  // Of one size, the shares are those of equal runs.
  const ScanPlan oneSize({0.5}, {0.9}, {{30, 30}}, 1900, 0);
  for (std::int64_t k = 1; k <= 16; ++k) {
    // Whole-number division: share 2 begins at 1900 / 16 = 118 and share 3 at 3800 / 16 = 237, so
    // shares differ by at most one run.
    EXPECT_EQ(oneSize.share(k, 16).begin, std::uint64_t(1900 * (k - 1) / 16));
  }
}

TEST(ScanTable, DefaultScanHasItsColumnsAndReplayableDensities) {
  const CommandResult result = runScan("--runs 2 --steps 10");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::vector<std::string> lines = csvLines(result.out);
  // The default densities are 19, with two runs each, after the header.
  ASSERT_EQ(lines.size(), 1u + 19 * 2);
  // Spelled out here on purpose, apart from the column table: the header's
  // bytes are what users' scripts read, and must not move with the code.
  EXPECT_EQ(lines[0],
            "second,density,bias,rows,cols,steps,A,B,current_first,current_late,velocity,"
            "current_per_site,density_actual,warmup,measure,stationary,drift_z,phi_max,phi2,phi4,"
            "charge_max,clusters,largest_cluster,tau_jam,switches,jammed_share,jammed,mobility,"
            "blocked,draws_wrapped,fill,start,generator,ramp,tau_free");
  std::vector<std::string> densities;
  // Steps by two to take the first of the two runs at each density.
  for (std::size_t k = 1; k < lines.size(); k += 2) densities.push_back(csvFields(lines[k]).at(1));
  EXPECT_EQ(densities.front(), "0.05");
  // In doubles 3 x 0.05 is 0.15000000000000002 when printed in full. The table must show the short
  // form, which a user can pass back to --density.
  EXPECT_EQ(densities[2], "0.15");
  EXPECT_EQ(densities.back(), "0.95");
}

TEST(ScanOptions, BadInputIsRefusedWithOneLineAndNothingWritten) {
  const TempFolder dir{"scan"};
  const std::string out = dir.file("t.csv");
  struct Case {
    std::string arguments;
    std::string message;
  };
  // Each message is matched as the beginning of the error. Entries that end in a newline fix the
  // whole line, while the others leave its tail open, as with the memory figure after "needs
  // about". The 20000 x 20000 torus is within the limit on sites, so it is the thread count that
  // gets it refused.
  const Case cases[] = {
      {"--frobnicate", "unknown option --frobnicate (see --help)"},
      {"stray", "unexpected argument 'stray': nelvar-scan takes names of files only with --join"},
      {"--density 1.5", "--density: 1.5 is outside [0, 1]"},
      {"--density half", "--density: 'half' is not a number"},
      {"--bias -0.2", "--bias: -0.2 is outside [0, 1]"},
      {"--density 0.9:0.1:0.1", "--density: range '0.9:0.1:0.1' starts above its end"},
      {"--density 0.1:0.9:0", "--density: range '0.1:0.9:0' needs a step above 0"},
      // A step past the doubles' range: 0 times it would run at NaN.
      {"--density 0:1:1e405", "--density: range '0:1:1e405' has a step past the largest number"},
      {"--bias 0.5:1:1e405", "--bias: range '0.5:1:1e405' has a step past the largest number"},
      {"--density 0.1,", "--density: empty entry in '0.1,'"},
      {"--size 0", "--size: '0' is not a size N or RxC of whole numbers from 1 to 1073741824\n"},
      {"--size 5x", "--size: '5x' is not a size N or RxC of whole numbers from 1 to 1073741824\n"},
      {"--size 50000x50000", "--size: 50000x50000 has more than 2147483647 sites"},
      {"--size 20000 --threads 1000", "--size: 20000x20000 on 1000 threads needs about"},
      {"--steps 0", "--steps: '0' is not a whole number from 1 to 2147483647\n"},
      {"--runs -3", "--runs: '-3' is not a whole number from 1 to 2147483647\n"},
      {"--runs 2.5", "--runs: '2.5' is not a whole number from 1 to 2147483647\n"},
      {"--runs 1099511627776",
       "--runs: '1099511627776' is not a whole number from 1 to 2147483647\n"},
      {"--sample-every -1", "--sample-every: '-1' is not a whole number from 0 to 2147483647\n"},
      {"--threads 0", "--threads: '0' is not a whole number from 1 to 1024"},
      {"--shard 4/3", "--shard: '4/3' is not K/N with K from 1 to N"},
      {"--shard 0/3", "--shard: '0/3' is not K/N with K from 1 to N"},
      {"--shard 2", "--shard: '2' is not K/N with K from 1 to N"},
      {"--first-second soon",
       "--first-second: 'soon' is not a whole number of seconds from -2305843009213693952 to "
       "2305843009213693952\n"},
      {"--start band", "--start: 'band' is not one of random, jam, ring"},
      {"--start random,", "--start: '' is not one of random, jam, ring"},
      {"--ramp sideways", "--ramp: 'sideways' is not one of none, up, down"},
      {"--svg " + dir.file("no/such/dir/p.svg"), "cannot write " + dir.file("no/such/dir/p.svg")},
      {"--series " + dir.file(""), "cannot write " + dir.file("") + ": Is a directory"},
      {"--series " + out, "-o and --series name the same output"},
      {"--series " + dir.file("./t.csv"), "-o and --series name the same output"},
  };
  for (const Case& c : cases) {
    // A valid -o comes before the bad option, so a program that opened its outputs too early would
    // leave t.csv behind and fail the check on the folder.
    const CommandResult result = runScan("-o " + out + " " + c.arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.arguments;
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(result.err.rfind("nelvar-scan: " + c.message, 0), 0u)
        << c.arguments << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.arguments;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(dir.names().empty()) << c.arguments;
  }
  // Without -o the runs table goes to standard output, which is also what - names, so the two
  // tables would be mixed.
  const CommandResult both = runScan("--series -");
  EXPECT_EQ(both.exitStatus, 2);
  EXPECT_EQ(both.out, "");
}

TEST(ScanOutputs, AFailingOutputLeavesNothingAndAnExistingFileAsItWas) {
  const TempFolder dir{"scan"};
  const std::string table = dir.file("t.csv");
  std::FILE* old = std::fopen(table.c_str(), "w");
  ASSERT_NE(old, nullptr);
  std::fputs("old\n", old);
  // The old content must be on disk before the scan starts, hence the close.
  std::fclose(old);
  // /dev/full takes the open but fails the writes, after the runs began.
  const CommandResult result =
      runScan("--density 0.5 --runs 50 -o " + table + " --series /dev/full");
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("cannot write /dev/full"), std::string::npos) << result.err;
  EXPECT_EQ(readFile(table), "old\n");
  // The exact list of names also shows that no temporary file was left beside the table.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"t.csv"});
}

TEST(ScanOutputs, AReaderThatGoesAwayFailsTheScanAndLeavesNoFile) {
  const TempFolder dir{"scan"};
  // The exit status of a pipeline is that of head, so the scan's own status is echoed to standard
  // error, where the test can read it.
  const CommandResult result =
      runCommand("(" + shellQuoted(scan) + " --quiet --runs 2000 --svg " + dir.file("p.svg") +
                 "; echo \"status $?\" >&2) | head -c 10");
  EXPECT_EQ(result.out, "second,den");
  EXPECT_NE(result.err.find("Broken pipe"), std::string::npos) << result.err;
  // Status 2 comes from the program's own error path. Had the signal for a broken pipe killed it,
  // the shell would have reported 141.
  EXPECT_NE(result.err.find("status 2"), std::string::npos) << result.err;
  EXPECT_TRUE(dir.names().empty());
}

TEST(ScanOutputs, InterruptStopsTheWorkersAndLeavesNoFile) {
  const TempFolder dir{"scan"};
  // By the shell's convention the status is 128 plus the signal's number: 2 for INT gives 130 and
  // 15 for TERM gives 143.
  for (const auto& [signal, status] : {std::pair{"INT", 130}, std::pair{"TERM", 143}}) {
    // Far longer than it takes to come mid-scan.
    const CommandResult result = runCommand(
        "bash " + shellQuoted(std::string(NELVAR_SCENARIOS_DIR) + "/signal_once_caught.sh") + " " +
        signal + " " + shellQuoted(scan) + " --quiet --size 300 --runs 100000 --threads 2 -o " +
        dir.file("t.csv") + " --svg " + dir.file("p.svg") + " --series " + dir.file("s.csv"));
    EXPECT_EQ(result.exitStatus, status) << signal;
    EXPECT_EQ(result.err, "nelvar-scan: interrupted, no output written\n");
    EXPECT_TRUE(dir.names().empty()) << signal;
  }
}

TEST(ScanProgress, BarShowsRunsRateAndTimeLeft) {
  // 250 runs in half a second are 500 a second; the 750 left need 1.5 seconds, shown rounded as
  // 0:02.
  EXPECT_EQ(ProgressBar::line(250, 1000, 0.5, 80),
            "[#######......................]  250/1000 runs  500 runs/s  0:02 left");
  EXPECT_EQ(ProgressBar::line(1000, 1000, 2.5, 80).substr(0, 12), "[###########");
  EXPECT_NE(ProgressBar::line(1000, 1000, 2.5, 80).find("0:03 total"), std::string::npos);
  // No time has passed and no run is done, so the rate is 0 and the time left is dashes instead of
  // a division by zero. At a width of 30 the bar itself is dropped.
  EXPECT_EQ(ProgressBar::line(0, 10, 0, 30), "0/10 runs  0 runs/s  --:-- left");
  // The closing bracket stays in place when the count grows from one digit to two, so the bar does
  // not jump while it is redrawn.
  EXPECT_EQ(ProgressBar::line(7, 10, 1, 60).find(']'), ProgressBar::line(10, 10, 1, 60).find(']'));
  // Not a terminal, or --quiet: nothing on standard error.
  const CommandResult result =
      runCommand(shellQuoted(scan) + " --runs 3 --density 0.5 -o /dev/null");
  // The command is built without runScan, which would add --quiet, so here the silence comes from
  // standard error not being a terminal.
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
}

TEST(ScanPicture, DrawsARowPerBiasAndTheOnsetChart) {
  const TempFolder dir{"scan"};
  const CommandResult result = runScan(
      "--density 0.1:0.9:0.1 --bias 0.6,0.9 --runs 4 --steps 20 --sample-every 5 "
      "-o /dev/null --svg " +
      dir.file("p.svg"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string svg = readFile(dir.file("p.svg"));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  for (const std::string id : {"id=\"row-0\"", "id=\"row-1\"", "id=\"onset\"", "bias 0.6",
                               "30 \u00d7 30", "Jammed share", "Current per length"}) {
    // The text is only searched for, so this shows that the rows, the onset chart and the labels
    // are present, not where they are drawn.
    EXPECT_NE(svg.find(id), std::string::npos) << id;
  }
  EXPECT_EQ(svg.find("id=\"row-2\""), std::string::npos);
  // An independent renderer has to accept the file, which catches malformed markup that the
  // searches above would miss. The test needs rsvg-convert on the path.
  const CommandResult rendered =
      runCommand("rsvg-convert " + shellQuoted(dir.file("p.svg")) + " >/dev/null");
  EXPECT_EQ(rendered.exitStatus, 0) << rendered.err;
}

}  // namespace
