/*
 * Checks the verdict `checkReport` gives on a report: the clock second whose run gives its initial
 * lattice, or a message naming the first thing no run accounts for. The tests feed it the golden
 * reports as they are, or with one edit made before or after reading, and compare the message word
 * for word. A verdict without a `run` is the refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/view_support.h"
#include "view/replay.h"
#include "view/report_reader.h"

namespace {

TEST(Check, NamesBothSecondsOfTheReferenceReports) {
  EXPECT_EQ(describeSecond(1700000000u), "1700000000 (2023-11-14 22:13:20 UTC)");
  // 3847483648 is 1700000000 + 2^31, past the largest signed 32-bit value (2147483647), so the
  // second must be handled as unsigned.
  EXPECT_EQ(describeSecond(3847483648u), "3847483648 (2091-12-03 01:27:28 UTC)");
  for (const char* kind : {"dense", "sparse"}) {
    const Verdict verdict = checkReport(readText(goldenText(kind)), 8);
    ASSERT_TRUE(verdict.run.has_value()) << verdict.message;
    EXPECT_EQ(verdict.message, expectedLine("run.txt", kind, 1700000000));
    EXPECT_EQ(verdict.run->density, std::string(kind) == "dense" ? 0.5 : 0.1);
  }
}

TEST(Check, SaysWhenNoSecondGivesTheInitialLattice) {
  Report report = readText(goldenText("dense"));
  // The swap is made after reading, so the reader's own checks never see it; the counts of A and B
  // stay the same.
  std::swap(report.initial[0][2], report.initial[0][3]);  // " B" to "B "
  const Verdict verdict = checkReport(report, 8);
  EXPECT_FALSE(verdict.run.has_value());
  EXPECT_EQ(verdict.message, "run.txt: no clock second gives its initial lattice, dense or sparse");
}

// Edits that keep every count consistent, so only the replay can tell.
TEST(Check, NamesTheFirstLineThatTheRunDoesNotGive) {
  // In the first case A_N sums to 27 + 21 = 26 + 22 = 48 over the two steps, so the reader accepts
  // it. The second parks step 3 as "X" so that each later replacement finds a single target.
  const std::string golden = goldenText("dense");
  const struct {
    std::string edited;
    std::string message;
  } cases[] = {
      // One A moved from N to E in step 3 and back in step 4: same TOT, same sums.
      {replacedOnce(replacedOnce(golden, "3  A_N 27 A_E 30", "3  A_N 26 A_E 31"),
                    "4  A_N 21 A_E 26", "4  A_N 22 A_E 25"),
       "run.txt:37: step 3: the report says A_N 26, the run of second 1700000000 gives 27"},
      // Two steps swapped.
      {replacedOnce(
           replacedOnce(
               replacedOnce(golden, "\n3  A_N 27 A_E 30 A_S 4 A_O 4 B_N 4 B_E 2 B_S 30", "\n3  X"),
               "\n4  A_N 21 A_E 26 A_S 5 A_O 6 B_N 2 B_E 3 B_S 27 B_O 29 TOT 87",
               "\n4  A_N 27 A_E 30 A_S 4 A_O 4 B_N 4 B_E 2 B_S 30 B_O 35 TOT 108"),
           "\n3  X B_O 35 TOT 108",
           "\n3  A_N 21 A_E 26 A_S 5 A_O 6 B_N 2 B_E 3 B_S 27 B_O 29 TOT 87"),
       "run.txt:37: step 3: the report says A_N 21, the run of second 1700000000 gives 27"},
  };
  for (const auto& c : cases) {
    const Verdict verdict = checkReport(readText(c.edited), 8);
    EXPECT_FALSE(verdict.run.has_value());
    EXPECT_EQ(verdict.message, c.message);
  }
}

}  // namespace
