/*
 * Checks the move rule on single sites and then over whole sweeps, on small tori drawn as
 * pictures. The table test loads a picture, asks one cell for its outcome, and looks at the tally
 * and the pending mark which that call leaves. The sweep tests carry a step through to its end and
 * compare the new picture, where A and B show the species but not the heading. The lattice and the
 * tally are shared by all tests, so each loads its own picture before stepping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/exclusion_rule.h"
#include "support/fixtures.h"

namespace {

// Pictures: '.' empty; N E S O species A heading that way, n e s o species B.
// N is row + 1 (down the picture), E is column + 1 (right).
struct RuleCase {
  const char* name;
  std::vector<std::string> picture;
  int row;
  int col;
  // The code that rule() returns for the cell at row, col, judged on the picture before anything
  // has moved.
  int outcome;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in failures instead
// of the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class RuleOutcome : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleOutcome, MatchesTheExclusionRule) {
  const RuleCase& c = GetParam();
  setLattice(c.picture);
  // The tally is global and outlives a case, so an earlier departure would otherwise be counted
  // here.
  tally.reset();
  EXPECT_EQ(lattice.at(c.row, c.col).rule(c.row, c.col), c.outcome);
  const bool departs = c.outcome == particleLeaves;
  const Cell& cell = lattice.at(c.row, c.col);
  // Sums all eight counters. A move is recorded once, at the site it leaves, so an arrival must
  // add nothing.
  int recorded = 0;
  for (Species s : {speciesA, speciesB}) {
    for (Direction d = 0; d < 4; ++d) recorded += tally.departures(s, d);
  }
  EXPECT_EQ(recorded, departs ? 1 : 0);
  // Both ends of a move hold a pending change until the commit; blocked, contended and empty sites
  // hold none.
  EXPECT_EQ(cell.hasPendingChange(), departs || c.outcome == particleArrives);
}

// GoogleTest builds test names from this, so case names must be unique and free of spaces and
// punctuation.
std::string caseName(const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; }

// Two traces: in ContendedAcrossCorner the s at (0, 2) heads for row -1, which is row 2, and the O
// at (2, 0) for column -1, which is column 2, so both want (2, 2). On the 2 x 2 torus (0, 0) is
// both the north and the south neighbour of (1, 0), yet its one particle must count as one
// arrival, not as two contenders.
INSTANTIATE_TEST_SUITE_P(
    HandBuilt, RuleOutcome,
    ::testing::Values(
        // Blocked by a particle that itself leaves in the same step.
        RuleCase{"BlockedByLeaver", {"....", "EE..", "...."}, 1, 0, targetOccupied},
        RuleCase{"HeadOfLineLeaves", {"....", "EE..", "...."}, 1, 1, particleLeaves},
        RuleCase{"SiteAheadOfLineFills", {"....", "EE..", "...."}, 1, 2, particleArrives},
        RuleCase{"SiteNobodyHeadsFor", {"....", "EE..", "...."}, 1, 3, siteStaysEmpty},
        RuleCase{"NeighbourHeadingAwayBringsNothing", {"...", ".O.", "..."}, 1, 2, siteStaysEmpty},
        // Two heading into one empty site.
        RuleCase{"ContendedFromLeft", {"...", "E.O", "..."}, 1, 0, targetContended},
        RuleCase{"ContendedFromRight", {"...", "E.O", "..."}, 1, 2, targetContended},
        RuleCase{"ContendedSiteStaysEmpty", {"...", "E.O", "..."}, 1, 1, siteStaysEmpty},
        RuleCase{"FourHeadingIn", {".n.", "e.o", ".s."}, 1, 1, siteStaysEmpty},
        // Two heading at each other.
        RuleCase{"HeadOnLeft", {"...", "EO.", "..."}, 1, 0, targetOccupied},
        RuleCase{"HeadOnRight", {"...", "EO.", "..."}, 1, 1, targetOccupied},
        // Across the border of the torus, each way.
        RuleCase{"LeavesEastAcrossBorder", {"...", "..E", "..."}, 1, 2, particleLeaves},
        RuleCase{"ArrivesFromWestBorder", {"...", "..E", "..."}, 1, 0, particleArrives},
        RuleCase{"LeavesWestAcrossBorder", {"...", "O..", "..."}, 1, 0, particleLeaves},
        RuleCase{"ArrivesFromEastBorder", {"...", "O..", "..."}, 1, 2, particleArrives},
        RuleCase{"LeavesNorthAcrossBorder", {"...", "...", ".N."}, 2, 1, particleLeaves},
        RuleCase{"ArrivesFromLastRow", {"...", "...", ".N."}, 0, 1, particleArrives},
        RuleCase{"LeavesSouthAcrossBorder", {".S.", "...", "..."}, 0, 1, particleLeaves},
        RuleCase{"ArrivesFromFirstRow", {".S.", "...", "..."}, 2, 1, particleArrives},
        RuleCase{"BlockedAcrossBorder", {"...", "E.E", "..."}, 1, 2, targetOccupied},
        RuleCase{"ContendedAcrossCorner", {"..s", "...", "O.."}, 2, 0, targetContended},
        // Narrow tori, where a cell is its own or its opposite neighbour.
        RuleCase{"AloneOnOneByOne", {"N"}, 0, 0, targetOccupied},
        RuleCase{"PairOnOneByTwoBlocks", {"EO"}, 0, 0, targetOccupied},
        RuleCase{"LeavesOnTwoByTwo", {"N.", ".."}, 0, 0, particleLeaves},
        RuleCase{"ArrivesOnTwoByTwo", {"N.", ".."}, 1, 0, particleArrives}),
    caseName);

// Only the particle in column 3 has an empty target; the two behind it see occupied sites,
// although one of those empties in this step.
TEST(Sweep, LineOfParticlesAdvancesOnlyAtItsHead) {
  setLattice({".....", ".EEE.", "....."});
  lattice.sweep();
  EXPECT_EQ(latticePicture(), (std::vector<std::string>{".....", ".AA.A", "....."}));
}

// The e moves from (1, 0) to (1, 1), and the N in the last row wraps to (0, 3). Seeding comes
// after the picture is loaded and right before the sweep, so the chosen draw goes to the commit.
TEST(Sweep, ArrivingParticleKeepsItsSpeciesAndGetsADirection) {
  setLattice({"....", "e...", "...N"});
  lattice.generator().seed(seedGivingDraw(0));  // first commit draw: code 1 (E) for either species
  lattice.sweep();
  EXPECT_EQ(latticePicture(), (std::vector<std::string>{"...A", ".B..", "...."}));
  EXPECT_EQ(lattice.at(1, 1).species(), speciesB);
  EXPECT_EQ(lattice.at(0, 3).direction(), east);
  EXPECT_FALSE(lattice.at(1, 0).hasPendingChange());
  EXPECT_FALSE(lattice.at(1, 1).hasPendingChange());
}

// The particles at (1, 0) and (1, 2) both want (1, 1), so neither moves, while row 3 empties in
// the same sweep.
TEST(Sweep, ContendedAndBlockedParticlesStayPut) {
  const std::vector<std::string> picture = {"....", "E.O.", "....", "NS.."};
  setLattice(picture);
  lattice.sweep();
  // Row 3 column 0 heads N into row 0; row 3 column 1 heads S into row 2.
  EXPECT_EQ(latticePicture(), (std::vector<std::string>{"A...", "A.A.", ".A..", "...."}));
}

// The E and the o approach each other but want different sites, (1, 1) and (1, 2), so both move.
TEST(Sweep, RecordsEachDepartureBySpeciesAndDirection) {
  setLattice({"....", "E..o", "....", ".n.S"});
  lattice.sweep();
  EXPECT_EQ(lattice.departures().departures(speciesA, east), 1);
  EXPECT_EQ(lattice.departures().departures(speciesB, west), 1);
  EXPECT_EQ(lattice.departures().departures(speciesB, north), 1);
  EXPECT_EQ(lattice.departures().departures(speciesA, south), 1);
  EXPECT_EQ(latticePicture(), (std::vector<std::string>{".B..", ".AB.", "...A", "...."}));
}

}  // namespace
