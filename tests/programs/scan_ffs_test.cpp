// Forward flux sampling as a user runs it: the same bytes on any thread
// count and after a resume, a stage array joined, and bad input refused in
// one line with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

const std::string scan = NELVAR_SCAN_PROGRAM;
const std::string point =
    "--size 16 --density 0.2 --bias 0.9 --warmup 200 --measure 4000 --runs 1 "
    "--ffs 12,16,20,25,30 --ffs-basin 8 --ffs-every 2 --ffs-trials 60";

CommandResult scanWith(const std::string& arguments) {
  return runCommand(shellQuoted(scan) + " --quiet " + arguments);
}

std::string ffsTable(const TempFolder& folder, const std::string& arguments) {
  const std::string table = folder.file("ffs.csv");
  const CommandResult result =
      scanWith(point + " -o /dev/null --ffs-table " + shellQuoted(table) + " " + arguments);
  EXPECT_EQ(result.exitStatus, 0) << arguments << ": " << result.err;
  return readFile(table);
}

TEST(ScanFfs, TheSameTableOnAnyThreadCountAfterAResumeAndFromAStageArray) {
  const TempFolder folder("scan-ffs");
  const std::string whole = ffsTable(folder, "--threads 1");
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 6);
  EXPECT_EQ(whole.substr(0, whole.find(',', 60)),
            "density,bias,rows,cols,warmup,measure,basin,every,interface,lambda");
  EXPECT_EQ(ffsTable(folder, "--threads 5"), whole);

  // A run killed after its second stage leaves stages 0 and 1: the run again
  // reads them and runs the rest.
  const std::string stages = folder.file("stages");
  EXPECT_EQ(ffsTable(folder, "--threads 3 --ffs-dir " + stages), whole);
  for (const char* later : {"point-0-stage-2.ffs", "point-0-stage-3.ffs", "point-0-stage-4.ffs"})
    ASSERT_EQ(std::remove((stages + "/" + later).c_str()), 0) << later;
  EXPECT_EQ(ffsTable(folder, "--threads 2 --ffs-dir " + stages), whole);

  // Stage 0 as one job, stage 1 as an array of three, the rest with the table.
  const std::string array = folder.file("array");
  for (const std::string job : {"--ffs-stage 0", "--ffs-stage 1 --shard 3/3",
                                "--ffs-stage 1 --shard 1/3", "--ffs-stage 1 --shard 2/3"}) {
    std::string line = point;
    line += " --threads 2 --ffs-dir " + array;
    line += " " + job;
    const CommandResult result = scanWith(line);
    EXPECT_EQ(result.exitStatus, 0) << job << ": " << result.err;
    EXPECT_EQ(result.out, "") << job;
  }
  EXPECT_EQ(ffsTable(folder, "--ffs-dir " + array), whole);
}

// A stage file damaged, or of another plan: the run says which, in one
// line, and writes nothing.
TEST(ScanFfs, ADamagedOrForeignStageFileIsRefusedWhole) {
  const TempFolder folder("scan-ffs");
  const std::string stages = folder.file("stages");
  const std::string table = folder.file("ffs.csv");
  ffsTable(folder, "--ffs-dir " + stages);
  ASSERT_EQ(std::remove(table.c_str()), 0);
  const std::string stage1 = stages + "/point-0-stage-1.ffs";
  std::string bytes = readFile(stage1);
  bytes[bytes.size() / 2] ^= 1;
  std::ofstream(stage1, std::ios::binary) << bytes;
  for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
           {"", "point-0-stage-1.ffs: damaged: its checksum does not match its bytes"},
           {"--first-second 5", "point-0-stage-0.ffs: of another plan"}}) {
    std::string line = point;
    line += " " + arguments;
    line += " --ffs-dir " + stages;
    line += " -o /dev/null --ffs-table " + shellQuoted(table);
    const CommandResult result = scanWith(line);
    EXPECT_EQ(result.exitStatus, 2) << arguments;
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(std::ifstream(table).good()) << arguments;
  }
}

TEST(ScanFfs, BadInputIsRefusedInOneLine) {
  const std::string base = "--size 16 --density 0.2 --runs 1 -o /dev/null ";
  for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
           {"--ffs 12,10", "--ffs: the interfaces must increase, 10 comes after 12"},
           {"--ffs 12,20 --ffs-basin 12",
            "--ffs-basin: 12 must be from 1 to below the first interface 12"},
           {"--ffs 12,60",
            "--ffs: the interface 60 is above the 52 particles of the 16x16 torus "
            "at density 0.2"},
           {"--ffs 1,5", "--ffs: '1' is not a whole number from 2"},
           {"--ffs 12,20 --fill bernoulli", "--ffs: takes the canonical fill"},
           {"--ffs 12,20 --generator lcg", "--ffs: takes the counter generator"},
           {"--ffs 12,20 --start jam", "--ffs: starts from the free state"},
           {"--ffs 12,20 --shard 1/2", "--ffs: --shard K/N shares the trials of one --ffs-stage S"},
           {"--ffs 12,20 --ffs-stage 1", "--ffs-stage: give --ffs-dir DIR"},
           {"--ffs 12,20 --ffs-stage 2 --ffs-dir x", "--ffs-stage: "},
           {"--ffs-trials 10", "--ffs-trials: only with --ffs"},
           {"--ffs auto:x", "--ffs: 'auto:x' is not auto or auto:END"},

           {"--ffs 12,20 --ffs-table x.txt", "--ffs-table"},
       }) {
    const CommandResult result = scanWith(base + arguments);
    EXPECT_EQ(result.exitStatus, 2) << arguments;
    EXPECT_EQ(result.err.rfind("nelvar-scan: " + message, 0), 0) << arguments << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  // States that no machine holds: about 2 PB of 4096 x 4096 tori.
  const CommandResult result = scanWith(
      "--size 4096 --density 0.2 --runs 1 -o /dev/null --ffs 12,20 --ffs-trials 100000000");
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err.rfind("nelvar-scan: --ffs: 100000000 trials on the 4096x4096 torus keep "
                             "about ",
                             0),
            0)
      << result.err;
}

// A stage without success gives no rate, a bound from zero, and says so.
TEST(ScanFfs, NoSuccessIsAnUpperBoundAndSaid) {
  const TempFolder folder("scan-ffs");
  const std::string summary = folder.file("summary.csv");
  const CommandResult result = scanWith(
      "--size 16 --density 0.2 --bias 0.9 --warmup 200 --measure 30 --runs 1 --ffs 10,30 "
      "--ffs-basin 6 --ffs-every 1 --ffs-trials 20 -o /dev/null --summary " +
      shellQuoted(summary));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("no trial from 10 reached 30; the rate is an upper bound, below"),
            std::string::npos)
      << result.err;
  // Trials cut off by so short a window are said too.
  EXPECT_NE(result.err.find(" measuring steps and count as failures: a longer --measure decides "
                            "them"),
            std::string::npos)
      << result.err;
  const std::string text = readFile(summary);
  const std::string row = text.substr(text.find('\n') + 1);
  const std::string header = text.substr(0, text.find('\n'));
  EXPECT_NE(header.find(",ffs_rate,ffs_rate_low,ffs_rate_high,ffs_ancestors,"), std::string::npos);
  EXPECT_NE(header.find(",ffs_rate_bootstrap_low,ffs_rate_bootstrap_high"), std::string::npos);
  const std::size_t column = static_cast<std::size_t>(std::count(
      header.begin(), header.begin() + static_cast<long>(header.find(",ffs_rate,")), ','));
  std::size_t at = 0;
  for (std::size_t k = 0; k <= column; ++k) at = row.find(',', at) + 1;
  EXPECT_EQ(row.substr(at, 3), ",0,") << row;
}

// --ffs-estimate runs the pilot alone: one line per point on standard
// output, what it placed and what the plan costs; no table written.
TEST(ScanFfs, TheEstimateSaysThePlanAndItsCost) {
  const TempFolder folder("scan-ffs");
  const CommandResult result = scanWith(
      "--size 16 --density 0.2,0.21 --bias 0.9 --warmup 200 --measure 4000 --runs 1 "
      "--ffs auto:30 --ffs-every 2 --ffs-estimate -o " +
      shellQuoted(folder.file("t.csv")));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
  EXPECT_EQ(result.out.rfind("density 0.2, bias 0.9, 16x16: basin ", 0), 0) << result.out;
  EXPECT_NE(result.out.find(",30; the pilot's flux "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" trials per stage: about "), std::string::npos) << result.out;
  EXPECT_TRUE(folder.names().empty());
}

// The picture draws FFS's rate beside the runs', a chart of the committor
// and P against lambda, one line per point, and each point's nucleus.
TEST(ScanFfs, ThePictureDrawsTheRateAndTheInterfaces) {
  const TempFolder folder("scan-ffs");
  const std::string picture = folder.file("scan.svg");
  const CommandResult result = scanWith(
      "--size 16 --density 0.2,0.21 --bias 0.9 --warmup 200 --measure 4000 --runs 2 "
      "--ffs 12,16,20,25,30 --ffs-basin 8 --ffs-every 2 --ffs-trials 40 -o /dev/null --svg " +
      shellQuoted(picture));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string svg = readFile(picture);
  EXPECT_NE(svg.find("id=\"ffs-rate-"), std::string::npos);
  EXPECT_NE(svg.find("id=\"ffs-interfaces\""), std::string::npos);
  // The nucleus of each point at its critical size, as a lattice of squares.
  EXPECT_NE(svg.find("id=\"ffs-nucleus-1\""), std::string::npos);
  EXPECT_NE(svg.find("Nucleus at \u03bb "), std::string::npos);
  EXPECT_NE(svg.find("\u03c1 0.21, bias 0.9, 16 \u00d7 16: \u03bb* "), std::string::npos);
}

// nelvar-view draws the first state a stage file kept as a PNG of 4 pixels
// a site; a damaged stage file is refused in one line with nothing written.
TEST(ScanFfs, TheViewerDrawsAKeptState) {
  const TempFolder folder("scan-ffs");
  const std::string stages = folder.file("stages");
  ffsTable(folder, "--ffs-dir " + stages);
  const std::string view = NELVAR_VIEW_PROGRAM;
  const std::string png = folder.file("nucleus.png");
  const std::string stage = stages + "/point-0-stage-3.ffs";
  CommandResult result =
      runCommand(shellQuoted(view) + " " + shellQuoted(stage) + " -o " + shellQuoted(png));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string bytes = readFile(png);
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // IHDR: width and height, big-endian, 16 x 4 pixels each.
  EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8));
  std::ofstream(folder.file("cut.ffs"), std::ios::binary) << readFile(stage).substr(0, 10);
  const std::string refused = folder.file("refused.png");
  result = runCommand(shellQuoted(view) + " " + shellQuoted(folder.file("cut.ffs")) + " -o " +
                      shellQuoted(refused));
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("cut.ffs: not a stage file of nelvar-scan --ffs"), std::string::npos)
      << result.err;
  EXPECT_FALSE(std::ifstream(refused).good());
}

}  // namespace
