// The scan's choices of generator, fill and window, run by the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "support/process.h"

namespace {

const std::string scan = NELVAR_SCAN_PROGRAM;

std::string scanOutput(const std::string& arguments) {
  const CommandResult result = runCommand(shellQuoted(scan) + " --quiet " + arguments);
  EXPECT_EQ(result.exitStatus, 0) << arguments << ": " << result.err;
  return result.out;
}

// The counter generator's runs depend on their second alone: the same
// bytes on one thread or eight, and from shares joined in order.
TEST(ScanChoices, CounterRunsAreTheSameOnAnyThreadCountAndShare) {
  const std::string common =
      "--generator counter --fill canonical --density 0.2,0.5 --size 12,20x70 --runs 6 "
      "--warmup 10,20 --measure 40 --sample-every 5";
  const std::string whole = scanOutput(common + " --threads 1");
  EXPECT_EQ(scanOutput(common + " --threads 8"), whole);
  std::string joined;
  for (int k = 1; k <= 4; ++k) {
    const std::string part =
        scanOutput(common + " --threads 3 --shard " + std::to_string(k) + "/4");
    joined += k == 1 ? part : part.substr(part.find('\n') + 1);
  }
  EXPECT_EQ(joined, whole);
  std::istringstream lines(whole);
  std::string line;
  std::getline(lines, line);
  int rows = 0;
  while (std::getline(lines, line)) {
    ++rows;
    EXPECT_NE(line.find(",canonical,random,counter"), std::string::npos) << line;
  }
  EXPECT_EQ(rows, 2 * 2 * 2 * 6);
}

TEST(ScanChoices, BadChoicesAreRefused) {
  for (const std::string bad : {"--fill exact", "--generator mt", "--steps 100 --measure 10",
                                "--warmup -1", "--measure 0", "--sample-every x"}) {
    const CommandResult result = runCommand(shellQuoted(scan) + " --quiet -o /dev/null " + bad);
    EXPECT_EQ(result.exitStatus, 2) << bad;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << bad << result.err;
  }
}

}  // namespace
