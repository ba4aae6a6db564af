/*
 * Checks the path from a seed through RandomSource to a 15-bit draw, and from that draw through
 * DrawClasses to a cell's occupancy, species or direction. Draws are classified as integers, and
 * the reference is the same decision made on a floating-point deviate, written out in
 * directionByDeviate. Single cases are steered by seedGivingDraw, which yields a seed whose first
 * draw is the wanted one, so each needs a source that has not been drawn from. Boundary values are
 * listed by hand first, then the whole range of draws is swept.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/cell.h"
#include "model/random_source.h"
#include "support/fixtures.h"

namespace {

std::vector<std::uint32_t> firstDraws(std::uint32_t seed, int count) {
  RandomSource source(seed);
  std::vector<std::uint32_t> draws;
  draws.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) draws.push_back(source.nextDraw());
  return draws;
}

// These literals pin the sequence itself. A change to the generator's arithmetic would pass the
// comparisons between two sources below, yet would alter what a stored seed replays.
TEST(RandomSource, FirstDrawsForKnownSeeds) {
  EXPECT_EQ(firstDraws(0, 4), (std::vector<std::uint32_t>{38, 7719, 21238, 2437}));
  EXPECT_EQ(firstDraws(1700000000, 6),
            (std::vector<std::uint32_t>{28462, 1027, 22663, 25444, 9533, 1366}));
}

// Both ends are exact in single precision, so plain equality is right. That 1 can be reached
// matters: x < density is then false even at density 1.
TEST(RandomSource, DeviateSpansZeroToOneInclusive) {
  EXPECT_EQ(RandomSource(seedGivingDraw(0)).uniformDeviate(), 0.0f);
  EXPECT_EQ(RandomSource(seedGivingDraw(largestDraw)).uniformDeviate(), 1.0f);
}

// The species is checked only when the site is occupied; in the rows for empty sites it is a
// filler.
struct FillCase {
  double density;
  std::uint32_t draw;
  bool occupied;
  Species species;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const FillCase& c, std::ostream* os) {
  *os << "density " << c.density << ", draw " << c.draw;
}

class FillBoundary : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillBoundary, DrawFallsInItsClass) {
  const FillCase c = GetParam();
  RandomSource source(seedGivingDraw(c.draw));
  Cell cell;
  cell.randomFill(source, DrawClasses::of(c.density, bias));
  EXPECT_EQ(cell.isOccupied(), c.occupied);
  if (c.occupied) {
    EXPECT_EQ(cell.species(), c.species);
  }
}

// Each pair of draws straddles a threshold. At density 0.1 the filled share ends at 0.1 * 32767 =
// 3276.7, so 3276 is occupied and 3277 empty; half of that is 1638.35, so 1638 is A and 1639 is B.
INSTANTIATE_TEST_SUITE_P(
    DenseAndSparse, FillBoundary,
    ::testing::Values(FillCase{0.5, 0, true, speciesA}, FillCase{0.5, 8191, true, speciesA},
                      FillCase{0.5, 8192, true, speciesB}, FillCase{0.5, 16383, true, speciesB},
                      FillCase{0.5, 16384, false, speciesA}, FillCase{0.5, 32767, false, speciesA},
                      FillCase{0.1, 0, true, speciesA}, FillCase{0.1, 1638, true, speciesA},
                      FillCase{0.1, 1639, true, speciesB}, FillCase{0.1, 3276, true, speciesB},
                      FillCase{0.1, 3277, false, speciesA}, FillCase{0.1, 32767, false, speciesA}));

struct DirectionCase {
  Species species;
  std::uint32_t draw;
  Direction direction;
};

void PrintTo(const DirectionCase& c, std::ostream* os) {
  *os << "species " << c.species << ", draw " << c.draw;
}

class DirectionBoundary : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(DirectionBoundary, DrawFallsInItsClass) {
  const DirectionCase c = GetParam();
  Cell cell = Cell::particle(c.species, north);
  RandomSource source(seedGivingDraw(c.draw));
  cell.drawDirection(source, DrawClasses::of(0.5, bias));
  EXPECT_EQ(cell.direction(), c.direction);
}

// The thresholds for A lie at 0.45, 0.9 and 0.95 of 32767, that is 14745.15, 29490.3 and 31128.65.
// For B they lie at 0.05, 0.1 and 0.55, that is 1638.35, 3276.7 and 18021.85. Each pair takes the
// whole draws on either side.
INSTANTIATE_TEST_SUITE_P(
    BothSpecies, DirectionBoundary,
    ::testing::Values(DirectionCase{speciesA, 0, east}, DirectionCase{speciesA, 14745, east},
                      DirectionCase{speciesA, 14746, north}, DirectionCase{speciesA, 29490, north},
                      DirectionCase{speciesA, 29491, west}, DirectionCase{speciesA, 31128, west},
                      DirectionCase{speciesA, 31129, south}, DirectionCase{speciesA, 32767, south},
                      DirectionCase{speciesB, 0, east}, DirectionCase{speciesB, 1638, east},
                      DirectionCase{speciesB, 1639, north}, DirectionCase{speciesB, 3276, north},
                      DirectionCase{speciesB, 3277, west}, DirectionCase{speciesB, 18021, west},
                      DirectionCase{speciesB, 18022, south}, DirectionCase{speciesB, 32767, south},
                      // Any species code other than 0 is B.
                      DirectionCase{7, 1638, east}, DirectionCase{7, 18022, south}));

// The direction drawn from a float deviate compared with thresholds computed
// in double precision, written out as the model describes it.
Direction directionByDeviate(Species species, float x, double favoured) {
  if (species == speciesA) {
    return x < split * favoured                    ? east
           : x < favoured                          ? north
           : x < (1 - favoured) * split + favoured ? west
                                                   : south;
  }
  return x < (1 - favoured) * split              ? east
         : x < 1 - favoured                      ? north
         : x < (1 - favoured) + split * favoured ? west
                                                 : south;
}

// The draw is classified on the integer; every draw must land where the
// single-precision deviate compared with double-precision thresholds would.
TEST(DirectionDraw, EveryDrawMatchesTheDeviateComparison) {
  const DrawClasses classes = DrawClasses::of(0.5, bias);
  for (std::uint32_t r = 0; r <= largestDraw; ++r) {
    // Divided in double and then rounded to float, because that rounding could move a deviate
    // across a threshold and the integer classes must agree with it.
    const float x = static_cast<float>(static_cast<double>(r) / largestDraw);
    const Direction expectedA = directionByDeviate(speciesA, x, bias);
    const Direction expectedB = directionByDeviate(speciesB, x, bias);
    Cell a = Cell::particle(speciesA, north);
    Cell b = Cell::particle(speciesB, north);
    // Two sources with the same seed let A and B be judged on the same draw; a shared one would
    // hand B the next draw.
    RandomSource sourceA(seedGivingDraw(r));
    RandomSource sourceB(seedGivingDraw(r));
    a.drawDirection(sourceA, classes);
    b.drawDirection(sourceB, classes);
    ASSERT_EQ(a.direction(), expectedA) << "draw " << r;
    ASSERT_EQ(b.direction(), expectedB) << "draw " << r;
  }
}

}  // namespace

namespace {

TEST(RandomSource, JumpOverEqualsThatManyDraws) {
  // Zero must leave the state alone, 65536 has a single bit set and 1799 has several. The state is
  // compared rather than a draw, as a draw does not show all its bits.
  for (const std::uint64_t n : {0ull, 1ull, 2ull, 1799ull, 65536ull, 1000003ull}) {
    RandomSource stepped(1700000000);
    for (std::uint64_t k = 0; k < n; ++k) stepped.nextDraw();
    RandomSource jumped(1700000000);
    jumped.skip(n);
    EXPECT_EQ(jumped.state(), stepped.state()) << n << " draws";
  }
}

// The multiplier is odd, so the top bit of the state never reaches the
// lower 31: seeds s and s + 2^31 give the same draws.
TEST(RandomSource, TopBitOfTheSeedNeverReachesADraw) {
  for (const std::uint32_t seed : {0u, 1u, 1700000000u, 0x7FFFFFFFu}) {
    RandomSource low(seed);
    RandomSource high(seed + 0x80000000u);
    // Draws are compared and not states, since the two states keep differing in the top bit.
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(low.nextDraw(), high.nextDraw()) << "seed " << seed;
  }
}

TEST(DrawClasses, OtherDensitiesAndBiasesFollowTheDeviateComparison) {
  // At density 0 no deviate is below the threshold, so firstEmpty is 0. At density 1 draw 32767
  // gives x = 1, which is not below 1, so firstEmpty is 32767 and that one draw still leaves a
  // site empty.
  for (const double density : {0.0, 0.05, 0.3, 0.7, 1.0}) {
    // At 1.0 the unfavoured share vanishes: B has no draw for east or north, and A has none for
    // west, while its draw 32767 still falls through to south.
    for (const double favoured : {0.5, 0.6, 0.75, 1.0}) {
      const DrawClasses classes = DrawClasses::of(density, favoured);
      for (std::uint32_t r = 0; r <= largestDraw; ++r) {
        const float x = deviateOfDraw(r);
        ASSERT_EQ(r < classes.firstFillB, x < split * density) << density << " " << r;
        ASSERT_EQ(r < classes.firstEmpty, x < density) << density << " " << r;
        ASSERT_EQ(classes.directionFor(speciesA, r), directionByDeviate(speciesA, x, favoured))
            << favoured << " " << r;
        ASSERT_EQ(classes.directionFor(speciesB, r), directionByDeviate(speciesB, x, favoured))
            << favoured << " " << r;
      }
    }
  }
}

}  // namespace
