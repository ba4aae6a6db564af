// The run's construction options: the canonical fill, the counter
// generator on both engines, and the count of draws behind the 2^31 mark.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/compact_lattice.h"
#include "model/initial_fill.h"
#include "support/fixtures.h"

namespace {

// One site unpacked from the bit planes. The direction of an empty site keeps its default and
// carries no meaning, so comparisons must look at occupied first.
struct Site {
  bool occupied = false;
  Species species = speciesA;
  Direction direction = north;
};

// Column j sits in word j / 64 of its row's plane, at bit j % 64: column 130 is bit 2 of the third
// word.
Site siteOf(const PlaneShape& shape, const std::vector<std::uint64_t>& planes, int i, int j) {
  const auto bit = [&](int plane) {
    return ((planes[shape.offset(i, plane) + static_cast<std::size_t>(j / 64)] >> (j % 64)) & 1u) !=
           0;
  };
  Site site;
  // The direction codes serve as plane numbers here, so north to west must be consecutive and
  // match the plane order. A site counts as occupied when one of these planes has its bit set; the
  // plane for B alone does not make a particle.
  for (Direction d = north; d <= west; ++d) {
    if (bit(d)) {
      site.occupied = true;
      site.direction = d;
    }
  }
  site.species = bit(planeB) ? speciesB : speciesA;
  return site;
}

// The moves come from the rule alone, so the counter step must move exactly
// as the LCG step of the same planes; and each particle's new direction must
// be the draw of its own site in the step's phase, on every engine.
TEST(CounterGenerator, EveryEngineDrawsEachSiteFromItsPhaseAndSiteAlone) {
  const std::vector<PlaneEngine> engines = enginesHere();
  const int shapes[][2] = {{1, 1}, {2, 3}, {7, 64}, {5, 65}, {3, 130}, {30, 30}, {40, 200}};
  for (const auto& size : shapes) {
    for (const double density : {0.1, 0.5, 1.0}) {
      const RunSettings settings =
          settingsOf(size[0], size[1], density, 1700000000u + static_cast<std::uint32_t>(size[1]),
                     Generator::counter, Fill::bernoulli);
      const PlaneShape shape = PlaneShape::of(settings.rows, settings.cols);
      const DrawClasses classes = DrawClasses::of(settings.density, settings.bias);
      const CounterGenerator generator(settings.seed);
      std::vector<std::uint64_t> start(shape.wordCount(), 0);
      CounterStream stream(generator);
      fillPlanes(shape, start.data(), settings, classes, stream);
      // Each engine steps its own copy of one start, so an error in one cannot reach another.
      std::vector<std::vector<std::uint64_t>> planes(engines.size(), start);
      for (std::uint64_t phase = 1; phase <= 6; ++phase) {
        // Taken before the engines step. From the second phase on planes[0] still stands for all
        // of them, because the assertion at the end of the last phase found them equal in every
        // occupied site.
        std::vector<std::uint64_t> moved = planes[0];
        // The seed does not matter: this step supplies the expected places, species and tally, and
        // the directions it draws are ignored.
        RandomSource lcg(7);
        MoveTally expected;
        PlaneStepper(baselinePlaneEngine())
            .step(shape, moved.data(), moved.data(), lcg, classes, expected);
        // Faults of all engines in a phase are collected before the assertion, so a failure shows
        // whether one engine is wrong or several.
        std::ostringstream broken;
        for (std::size_t e = 0; e < engines.size(); ++e) {
          MoveTally departures;
          PlaneStepper(engines[e])
              .stepByCounter(shape, planes[e].data(), planes[e].data(), generator, phase, classes,
                             departures);
          for (Species s : {speciesA, speciesB}) {
            for (Direction d = 0; d < 4; ++d) {
              if (departures.departures(s, d) != expected.departures(s, d))
                broken << planeEngineName(engines[e]) << " tally " << s << "," << d << "; ";
            }
          }
          for (int i = 0; i < shape.rows; ++i) {
            for (int j = 0; j < shape.cols; ++j) {
              const Site got = siteOf(shape, planes[e], i, j);
              const Site want = siteOf(shape, moved, i, j);
              if (got.occupied != want.occupied || (got.occupied && got.species != want.species))
                broken << planeEngineName(engines[e]) << " site " << i << "," << j
                       << " moved wrong; ";
              // The draw is keyed by the site the particle has arrived at, not the one it left,
              // and classified by the species found there. For an empty site the result is
              // computed but not used.
              const Direction drawn = classes.directionFor(
                  got.species, generator.draw(phase, static_cast<std::uint32_t>(i),
                                              static_cast<std::uint32_t>(j)));
              if (got.occupied && got.direction != drawn)
                broken << planeEngineName(engines[e]) << " site " << i << "," << j
                       << " direction; ";
            }
          }
        }
        ASSERT_EQ(broken.str(), "")
            << size[0] << " x " << size[1] << ", density " << density << ", phase " << phase;
      }
    }
  }
}

TEST(CounterGenerator, DrawsAreFifteenBitsSpreadEvenlyAndKeyedByKeyPhaseAndSite) {
  const CounterGenerator generator(1700000000);
  int bins[8] = {};
  const int rows = 256;
  const int cols = 256;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const std::uint32_t r =
          generator.draw(3, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
      // Must come before the binning: a draw of at most 32767 shifted by 12 gives 0 to 7, and a
      // larger one would index past the eight bins.
      ASSERT_LE(r, largestDraw);
      ++bins[r >> 12];
    }
  }
  // 8192 expected per bin, standard deviation about 85.
  for (const int count : bins) EXPECT_NEAR(count, rows * cols / 8.0, 600);
  int same = 0;
  for (std::uint32_t j = 0; j < 4096; ++j) {
    const std::uint32_t r = generator.draw(3, 5, j);
    // Each draw is set against three others that change one part of the key at a time: the phase,
    // the row and the seed. A generator that ignored one of them would give 4096 matches.
    same += int{r == generator.draw(4, 5, j)} + int{r == generator.draw(3, 6, j)} +
            int{r == CounterGenerator(1700000001).draw(3, 5, j)};
  }
  EXPECT_LT(same, 12);  // about 3 of 12288 by chance
}

TEST(CanonicalFill, PlacesExactlyTheRoundedHalfOfEachSpecies) {
  struct Case {
    int rows, cols;
    double density;
    int a, b;
  };
  // For 17 x 23 at 0.3 half of 117.3 is 58.65, so both get 59. On a full 3 x 3 half is 4.5 and
  // rounding both up would need ten sites, so A gets 5 and B the remaining 4; a full single site
  // goes to A in the same way.
  const Case cases[] = {{30, 30, 0.5, 225, 225},  {30, 30, 0.1, 45, 45}, {17, 23, 0.3, 59, 59},
                        {3, 3, 1.0, 5, 4},        {1, 1, 1.0, 1, 0},     {8, 8, 0.0, 0, 0},
                        {64, 70, 0.25, 560, 560}, {1, 200, 0.99, 99, 99}};
  for (const Case& c : cases) {
    const CanonicalCounts counts = canonicalCounts(c.rows, c.cols, c.density);
    EXPECT_EQ(counts.a, c.a) << c.rows << "x" << c.cols << " " << c.density;
    EXPECT_EQ(counts.b, c.b) << c.rows << "x" << c.cols << " " << c.density;
    for (const Generator generator : {Generator::lcg, Generator::counter}) {
      // The counts must hold for each seed by itself and not just on average, which is what sets
      // this fill apart from the Bernoulli one.
      for (std::uint32_t seed = 0; seed < 20; ++seed) {
        const CompactLattice torus(
            settingsOf(c.rows, c.cols, c.density, seed, generator, Fill::canonical));
        ASSERT_EQ(torus.particleCount(speciesA), c.a) << nameOf(generator) << " seed " << seed;
        ASSERT_EQ(torus.particleCount(speciesB), c.b) << nameOf(generator) << " seed " << seed;
      }
    }
  }
}

// Two of each species on 16 sites: every site holds A with chance 1/8 and B
// with 1/8 when every arrangement is equally likely.
TEST(CanonicalFill, EverySiteIsEquallyLikelyAndTheSeedReplaysTheFill) {
  constexpr int seeds = 8000;
  int holdsA[16] = {};
  int holdsB[16] = {};
  for (std::uint32_t seed = 0; seed < seeds; ++seed) {
    const CompactLattice torus(settingsOf(4, 4, 0.25, seed, Generator::lcg, Fill::canonical));
    for (int site = 0; site < 16; ++site) {
      if (!torus.isOccupied(site / 4, site % 4)) continue;
      // The condition selects the array, the index applies to it, and the increment comes last.
      ++(torus.species(site / 4, site % 4) == speciesA ? holdsA : holdsB)[site];
    }
  }
  // 1000 expected, standard deviation about 30.
  for (int site = 0; site < 16; ++site) {
    // 150 is about five standard deviations. A shuffle that favoured the first or last sites would
    // show here though its totals were right.
    EXPECT_NEAR(holdsA[site], seeds / 8.0, 150) << "site " << site;
    EXPECT_NEAR(holdsB[site], seeds / 8.0, 150) << "site " << site;
  }
  for (const Generator generator : {Generator::lcg, Generator::counter}) {
    const RunSettings settings = settingsOf(30, 30, 0.5, 42, generator, Fill::canonical);
    CompactLattice first(settings);
    CompactLattice again(settings);
    bool differs = false;
    // Sweeping before the comparison also tests the generator as the fill left it: equal planes
    // with unequal generators would drift apart.
    for (int step = 0; step < 20; ++step) {
      first.sweep();
      again.sweep();
    }
    for (int i = 0; i < 30; ++i) {
      for (int j = 0; j < 30; ++j) {
        differs = differs || first.isOccupied(i, j) != again.isOccupied(i, j) ||
                  (first.isOccupied(i, j) && (first.species(i, j) != again.species(i, j) ||
                                              first.direction(i, j) != again.direction(i, j)));
      }
    }
    EXPECT_FALSE(differs) << nameOf(generator);
  }
}

TEST(RunSettings, ChoiceNamesReadBack) {
  for (const Fill fill : {Fill::bernoulli, Fill::canonical})
    EXPECT_EQ(fillNamed(nameOf(fill)), fill);
  for (const Generator generator : {Generator::lcg, Generator::counter})
    EXPECT_EQ(generatorNamed(nameOf(generator)), generator);
  // A spelling that does not match exactly gives no value, rather than falling back to a default.
  EXPECT_FALSE(fillNamed("Bernoulli").has_value());
  EXPECT_FALSE(generatorNamed("").has_value());
}

// A full torus: nothing moves and every particle draws, so the draws pass
// 2^31 after a known number of sweeps. The LCG's state must be the seed
// jumped over exactly the draws counted.
TEST(DrawCount, TheLcgIsMarkedOnceItsDrawsPassTwoToThe31) {
  // The top bit of the LCG's state does not reach a draw, so the other 31 bits decide the sequence
  // and it repeats after 2^31 draws.
  constexpr std::uint64_t period = std::uint64_t{1} << 31;
  const RunSettings settings = settingsOf(128, 128, 1.0, 99, Generator::lcg, Fill::bernoulli);
  CompactLattice lcg(settings);
  RunSettings counterSettings = settings;
  counterSettings.generator = Generator::counter;
  CompactLattice counter(counterSettings);
  // The Bernoulli fill takes two draws for each site, here 32768, and they count towards the mark
  // like those of the sweeps.
  EXPECT_EQ(lcg.drawCount(), std::uint64_t{2} * 128 * 128);
  // Counted from the lattice and not taken as 16384, since the highest draw leaves a site empty
  // even at density 1. Each particle takes one draw a sweep.
  const auto particles = static_cast<std::uint64_t>(lcg.particleCount(speciesA)) +
                         static_cast<std::uint64_t>(lcg.particleCount(speciesB));
  bool sawLastUnmarked = false;
  // Runs past the mark so that both sides of it are checked. With all 16384 sites filled the count
  // is exactly 2^31 after 131070 sweeps, which is not yet wrapped; the next sweep makes it so.
  while (lcg.drawCount() <= period + particles) {
    const bool wrapped = lcg.drawCount() > period;
    ASSERT_EQ(lcg.drawsWrapped(), wrapped) << lcg.drawCount();
    // Records that the state just before the crossing was seen, so the loop cannot pass by
    // starting beyond the mark.
    if (!wrapped && lcg.drawCount() + particles > period) sawLastUnmarked = true;
    const std::uint64_t before = lcg.drawCount();
    lcg.sweep();
    counter.sweep();
    ASSERT_EQ(lcg.drawCount(), before + particles);
  }
  EXPECT_TRUE(sawLastUnmarked);
  EXPECT_TRUE(lcg.drawsWrapped());
  // Ties the counter to the generator itself: a draw taken but not counted, in the fill or in a
  // sweep, would leave the state elsewhere.
  EXPECT_EQ(lcg.generator().state(), jumpOver(lcg.drawCount()).apply(settings.seed));
  // The counter generator has no period: as many draws, never marked.
  const auto counterParticles = static_cast<std::uint64_t>(counter.particleCount(speciesA)) +
                                static_cast<std::uint64_t>(counter.particleCount(speciesB));
  // The two fills may hold different numbers of particles, so the sweeps are recovered first, as
  // the LCG's draws after the fill divided by its particles, and then multiplied by the counter
  // lattice's own.
  EXPECT_EQ(counter.drawCount(),
            std::uint64_t{2} * 128 * 128 +
                (lcg.drawCount() - std::uint64_t{2} * 128 * 128) / particles * counterParticles);
  EXPECT_FALSE(counter.drawsWrapped());
}

}  // namespace
