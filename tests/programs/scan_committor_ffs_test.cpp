// The committor by seeding set beside forward flux sampling's p_B(lambda),
// as a user joins the two tables: on the point's keys and the basin, the
// seed's n against FFS's lambda, the committor's target against FFS's last
// interface.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/csv.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

using Row = std::map<std::string, std::string>;

const std::string scan = NELVAR_SCAN_PROGRAM;

std::vector<Row> tableOf(const std::string& arguments, const std::string& table) {
  const CommandResult result = runCommand(shellQuoted(scan) + " --quiet " + arguments);
  EXPECT_EQ(result.exitStatus, 0) << arguments << ": " << result.err;
  return csvRows(readFile(table));
}

double number(const Row& row, const char* column) { return std::stod(row.at(column)); }

// Both estimates, on 16 x 16 where a jam of 30 forms within thousands of
// steps, with the same basin, target and look interval: each committor row
// finds its FFS row, and both rise with the size, every share inside its
// own interval.
TEST(ScanCommittorBesideFfs, TheTablesJoinAndBothCommittorsRiseWithTheSize) {
  const TempFolder folder("committor-ffs");
  const std::string point = "--size 16 --density 0.2 --bias 0.9 --threads 3 ";
  const std::string ffsFile = folder.file("ffs.csv");
  const std::string seededFile = folder.file("committor.csv");
  const std::string ffsRun =
      "--warmup 200 --measure 4000 --runs 1 -o /dev/null --ffs 12,16,20,25,30 --ffs-basin 8 "
      "--ffs-every 2 --ffs-trials 200 --ffs-table ";
  const std::string seededRun =
      "--fill canonical --generator counter --steps 4000 --runs 200 --committor-sizes "
      "12,16,20,25 --committor-basin 8 --committor-target 30 --committor-every 2 --committor ";
  const std::vector<Row> ffs = tableOf(point + ffsRun + shellQuoted(ffsFile), ffsFile);
  const std::vector<Row> seeded = tableOf(point + seededRun + shellQuoted(seededFile), seededFile);
  ASSERT_EQ(ffs.size(), 5U);
  ASSERT_EQ(seeded.size(), 4U);
  EXPECT_EQ(ffs.back().at("lambda"), seeded.front().at("target"));

  double seededBefore = -1;
  double ffsBefore = -1;
  for (const Row& seed : seeded) {
    const Row* match = nullptr;
    for (const Row& line : ffs)
      if (line.at("lambda") == seed.at("n")) match = &line;
    ASSERT_NE(match, nullptr) << "no FFS interface at n = " << seed.at("n");
    for (const char* key : {"density", "bias", "rows", "cols", "basin"})
      EXPECT_EQ(match->at(key), seed.at(key)) << key;
    EXPECT_EQ(seed.at("undecided"), "0") << "n = " << seed.at("n");
    EXPECT_EQ(match->at("unfinished"), "0") << "lambda = " << seed.at("n");

    const double share = number(seed, "share");
    const double committor = number(*match, "committor");
    EXPECT_LE(number(seed, "low"), share);
    EXPECT_LE(share, number(seed, "high"));
    EXPECT_LE(number(*match, "committor_low"), committor);
    EXPECT_LE(committor, number(*match, "committor_high"));
    EXPECT_GT(share, seededBefore) << "n = " << seed.at("n");
    EXPECT_GT(committor, ffsBefore) << "lambda = " << seed.at("n");
    seededBefore = share;
    ffsBefore = committor;
  }
}

}  // namespace
