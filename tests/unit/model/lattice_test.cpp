/*
 * Checks the exact text that the lattice and its tally print, and how indices wrap round the
 * border. Output is caught by a CapturedOutput that lives while the printing is done, then
 * compared as a whole. Tests that use the global lattice first load or assign their own, so they
 * do not depend on the test before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/lattice.h"
#include "support/fixtures.h"

namespace {

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += piece;
  return text;
}

TEST(MoveTally, PrintsLabelledCountsAndNetCurrent) {
  MoveTally counts;
  // The net current adds A's north and east, subtracts its south and west, and takes B with the
  // opposite sign: 12 + 9 - 1 - 0 = 20 for A, 0 + 1 - 10 - 11 = -20 for B, so 20 - (-20) = 40.
  const int perField[2][4] = {{12, 9, 1, 0}, {0, 1, 10, 11}};
  for (Species s : {speciesA, speciesB}) {
    for (Direction d = 0; d < 4; ++d) {
      for (int k = 0; k < perField[s][d]; ++k) counts.record(s, d);
    }
  }
  counts.record(speciesA, 4);  // no such direction: counts nowhere
  counts.record(speciesB, -1);
  CapturedOutput out;
  counts.print();
  EXPECT_EQ(out.text(), " A_N 12 A_E 9 A_S 1 A_O 0 B_N 0 B_E 1 B_S 10 B_O 11 TOT 40\n");
  EXPECT_EQ(counts.netCurrent(), 40);
}

TEST(MoveTally, NetCurrentGoesNegativeAndResetClearsAll) {
  MoveTally counts;
  counts.record(speciesA, south);
  counts.record(2, east);  // any code but 0 is B
  {
    CapturedOutput out;
    counts.print();
    // One A going south and one B going east each count -1.
    EXPECT_EQ(out.text(), " A_N 0 A_E 0 A_S 1 A_O 0 B_N 0 B_E 1 B_S 0 B_O 0 TOT -2\n");
  }
  counts.reset();
  CapturedOutput out;
  counts.print();
  EXPECT_EQ(out.text(), " A_N 0 A_E 0 A_S 0 A_O 0 B_N 0 B_E 0 B_S 0 B_O 0 TOT 0\n");
}

TEST(Lattice, PrintWritesGlyphsTrailingBlanksAndAnEmptyLine) {
  setLattice({"E.n", "...", ".S."});
  CapturedOutput out;
  lattice.print();
  EXPECT_EQ(out.text(), "A B\n   \n A \n\n");
}

TEST(Lattice, WrappedAccessCoversAnyIndex) {
  setLattice({"E..", "...", ".S."});
  // Compares addresses, because two different cells may hold equal contents.
  EXPECT_EQ(&lattice.at(-1, 1), &lattice.at(2, 1));
  EXPECT_EQ(&lattice.at(3, -3), &lattice.at(0, 0));
  // 58 is 19 * 3 + 1 and so row 1; column -2 wraps to 1.
  EXPECT_EQ(&lattice.at(58, -2), &lattice.at(1, 1));
  EXPECT_EQ(&lattice.at(-7, 7), &lattice.at(2, 1));
}

TEST(Lattice, AutocorrelationWrapsAndGoesNegative) {
  // A at (0, 0) and B at (1, 1): one unlike pair one and two shifts apart on
  // the 3 x 3 torus; every third shift sees each particle paired with itself.
  setLattice({"E..", ".s.", "..."});
  CapturedOutput out;
  lattice.autocorrelation();
  // Thirty shifts are printed even on a torus three wide, so the pattern of three appears ten
  // times.
  EXPECT_EQ(out.text(), " autoc " + repeated(" 2 -1 -1", 10) + "\n");
}

TEST(Lattice, EmptyLatticeReportsZeroEverywhere) {
  lattice = Lattice(30, 30, 0.0, 1);
  CapturedOutput out;
  lattice.print();
  lattice.autocorrelation();
  lattice.timeStep(7);
  EXPECT_EQ(out.text(), repeated(std::string(30, ' ') + "\n", 30) + "\n" + " autoc " +
                            repeated(" 0", 30) + "\n" +
                            "7  A_N 0 A_E 0 A_S 0 A_O 0 B_N 0 B_E 0 B_S 0 B_O 0 TOT 0\n");
}

TEST(Lattice, TimeStepCountsOnlyItsOwnDepartures) {
  setLattice({"....", "E...", "....", "...."});
  CapturedOutput out;
  // This count must not appear in the printed line, whose only departure is the A going east.
  tally.record(speciesB, west);  // left over from an earlier step
  lattice.timeStep(0);
  EXPECT_EQ(out.text(), "0  A_N 0 A_E 1 A_S 0 A_O 0 B_N 0 B_E 0 B_S 0 B_O 0 TOT 1\n");
}

TEST(Lattice, SeededFillGivesTheExpectedShares) {
  for (const double density : {0.5, 0.1}) {
    lattice = Lattice(300, 300, density, 12345);
    int particles = 0;
    for (int i = 0; i < lattice.rowCount(); ++i) {
      for (int j = 0; j < lattice.colCount(); ++j) particles += lattice.at(i, j).isOccupied();
    }
    // On 90000 sites the share at density 0.5 has a standard deviation of about 0.0017, so 0.01
    // leaves ample room.
    EXPECT_NEAR(particles / 90000.0, density, 0.01) << "density " << density;
    // At shift 0 each particle meets itself and adds 1 whatever its species, so the sum is the
    // particle count.
    EXPECT_EQ(lattice.autocorrelationAt(0), particles);
  }
}

}  // namespace
