// The committor by seeding, run by the program: its table, its notes and
// its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

const std::string scan = NELVAR_SCAN_PROGRAM;

CommandResult committor(const std::string& arguments) {
  return runCommand(shellQuoted(scan) + " --quiet --fill canonical " + arguments);
}

// From nuclei of 30 and 40 on 64 x 64 at 0.12, looked at every 5 steps:
// after 400 steps 3 of the 12 runs from 40 have reached 120, 7 fell below
// 15 and 2 are undecided, so the share is 3 of 10, whose exact interval is
// 0.0667395 to 0.652453; at 0.5 the gas is one cluster far above the target
// from the start (4 of 4: from 0.025^(1/4)), at 0.04 every seed of 12
// dissolves (0 of 4: to 1 - 0.025^(1/4)). The same bytes on any thread count.
TEST(ScanCommittor, ReachedOverDecidedWithExactIntervalsOnAnyThreadCount) {
  const std::string mixed =
      "--density 0.12 --size 64 --steps 400 --runs 12 --committor-sizes 30,40 "
      "--committor-basin 15 --committor-target 120 --committor-every 5 --generator counter";
  const CommandResult one = committor(mixed + " --threads 1");
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  EXPECT_EQ(one.out,
            "density,bias,rows,cols,steps,fill,generator,basin,target,n,runs,reached,share,low,"
            "high,undecided\n"
            "0.12,0.9,64,64,400,canonical,counter,15,120,30,12,0,0,0,0.284914,1\n"
            "0.12,0.9,64,64,400,canonical,counter,15,120,40,12,3,0.3,0.0667395,0.652453,2\n");
  EXPECT_EQ(one.err,
            "nelvar-scan: 3 of the committor's 24 runs neither reached 120 nor fell below 15 "
            "within their steps: the shares leave them out; a longer --steps decides them\n");
  EXPECT_EQ(committor(mixed + " --threads 5").out, one.out);

  const CommandResult ends = committor(
      "--density 0.5,0.04 --size 40 --steps 300 --runs 4 --committor-sizes 12 "
      "--committor-basin 10 --committor-target 40 --threads 3");
  ASSERT_EQ(ends.exitStatus, 0) << ends.err;
  EXPECT_EQ(ends.err, "");
  EXPECT_NE(ends.out.find("\n0.5,0.9,40,40,300,canonical,lcg,10,40,12,4,4,1,0.397635,1,0\n"),
            std::string::npos)
      << ends.out;
  EXPECT_NE(ends.out.find("\n0.04,0.9,40,40,300,canonical,lcg,10,40,12,4,0,0,0,0.602365,0\n"),
            std::string::npos)
      << ends.out;

  // Nothing decided in one step: no share to give.
  TempFolder folder("committor");
  const std::string table = folder.file("committor.csv");
  const CommandResult none = committor(
      "--density 0.04 --size 40 --steps 1 --runs 2 --committor-sizes 12 --committor-basin 1 "
      "--committor " +
      shellQuoted(table));
  ASSERT_EQ(none.exitStatus, 0) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_NE(readFile(table).find(",1,24,12,2,0,,,,2\n"), std::string::npos);
}

// Each fault is one line before any run, and no table is written.
TEST(ScanCommittor, FaultsAreOneLineAndWriteNothing) {
  TempFolder folder("committor");
  const std::string table = folder.file("committor.csv");
  const std::string base = "--density 0.12 --steps 100 --committor " + table + " ";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"--committor-sizes 10,30 --committor-basin 10",
       "--committor-sizes: 10 is not above the basin 10 (--committor-basin)"},
      {"--committor-sizes 30,300 --committor-target 300",
       "--committor-sizes: 300 is not below the target 300 (--committor-target)"},
      {"--committor-sizes 30 --committor-target 600 --size 64",
       "--committor-target: 600 is more than the 492 particles of 64x64 at density 0.12"},
      {"--committor-sizes 30,0",
       "--committor-sizes: '0' is not a whole number from 1 to "
       "2147483647"},
      {"--committor-sizes 30 --committor-every 0",
       "--committor-every: '0' is not a whole number from 1 to 2147483647"},
      {"--committor-sizes 30 --start jam",
       "--start: not with --committor-sizes, whose runs start from its nuclei and write "
       "--committor"},
      {"--committor-sizes 30 --sample-every 5",
       "--sample-every: not with --committor-sizes, whose runs start from its nuclei and write "
       "--committor"},
      {"--committor-sizes 30 --summary s.csv",
       "--summary: not with --committor-sizes, whose runs start from its nuclei and write "
       "--committor"},
      {"--committor-target 40", "--committor-target: only with --committor-sizes"},
      {"--committor-sizes 30 --committor-target 100 --size 64,8",
       "--committor-target: 100 is more than the 8 particles of 8x8 at density 0.12"},
  };
  for (const auto& c : cases) {
    const CommandResult result = committor(base + c.arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.arguments;
    EXPECT_EQ(result.err, "nelvar-scan: " + c.message + "\n") << c.arguments;
    EXPECT_EQ(folder.names(), std::vector<std::string>{}) << c.arguments;
  }
}

}  // namespace
