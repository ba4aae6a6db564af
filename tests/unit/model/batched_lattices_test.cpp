// Tori stepped side by side in one word against the same tori stepped one
// at a time, with each engine and generator.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/batched_lattices.h"
#include "model/compact_lattice.h"
#include "support/fixtures.h"

namespace {

// Rows may be many, but it is the column count that decides how many tori share a word.
struct Size {
  int rows;
  int cols;
};

// Two, three, nine and 64 tori to a word, and one that does not share.
const Size sizes[] = {{17, 23}, {1, 1}, {64, 1}, {30, 30}, {33, 64}, {5, 7}, {2, 21}, {3, 32}};

// A batch whose tori differ in everything but their size and generator.
std::vector<RunSettings> batchOf(Size size, Generator generator, int count) {
  std::vector<RunSettings> batch;
  for (int t = 0; t < count; ++t) {
    RunSettings settings;
    settings.rows = size.rows;
    settings.cols = size.cols;
    // (t * 37) % 19 steps through 0 to 18 in mixed order, so densities run from 0.05 to 0.95:
    // torus 0 gets 0.05 and torus 1, with 37 % 19 = 18, gets 0.95.
    settings.density = 0.05 + 0.9 * ((t * 37) % 19) / 18.0;
    // Every third torus has bias 0.9; the others take 0.55 to 0.95 by t % 5.
    settings.bias = t % 3 == 0 ? 0.9 : 0.55 + 0.1 * (t % 5);
    settings.seed = 1700000000u + static_cast<std::uint32_t>(t * 7919 + size.rows * 31);
    settings.fill = t % 2 == 0 ? Fill::bernoulli : Fill::canonical;
    settings.generator = generator;
    batch.push_back(settings);
  }
  return batch;
}

// Returns an empty text when torus t of the batch equals the one stepped alone. Draw counts are
// compared as well as sites, so a draw too many is seen before it changes a particle.
std::string differences(const CompactLattice& alone, const BatchedLattices& batch, int t) {
  std::ostringstream broken;
  if (alone.drawCount() != batch.drawCount(t)) broken << "draws; ";
  if (!(alone.departures().counts() == batch.departures(t).counts())) broken << "tally; ";
  const OccupancyBits expected = alone.occupancy();
  const OccupancyBits actual = batch.occupancy(t);
  if (expected.occupied != actual.occupied || expected.speciesB != actual.speciesB)
    broken << "sites; ";
  for (Species s : {speciesA, speciesB}) {
    if (alone.particleCount(s) != batch.particleCount(t, s)) broken << "count " << s << "; ";
  }
  return broken.str();
}

// Both sides start from the same settings and use the same engine, which leaves sharing a word as
// the only difference. They are compared before each sweep: step 0 checks the fill, step 25 the
// result of 25 sweeps.
TEST(BatchedLattices, StepEachTorusAsItIsSteppedAlone) {
  const std::vector<PlaneEngine> engines = enginesHere();
  for (const Size size : sizes) {
    const int capacity = BatchedLattices::capacity(size.cols);
    for (const Generator generator : {Generator::lcg, Generator::counter}) {
      for (const PlaneEngine engine : engines) {
        // A full batch and, where that differs, one torus short of it.
        for (const int count : {capacity, capacity > 1 ? capacity - 1 : 1}) {
          // With a capacity of 1 the count stays 1, since one less would be an empty batch.
          const std::vector<RunSettings> settings = batchOf(size, generator, count);
          BatchedLattices batch(settings, engine);
          std::vector<CompactLattice> alone;
          alone.reserve(settings.size());
          for (const RunSettings& torus : settings) alone.emplace_back(torus, engine);
          for (int step = 0; step <= 25; ++step) {
            for (int t = 0; t < count; ++t) {
              const std::string broken = differences(alone[static_cast<std::size_t>(t)], batch, t);
              // Stops at the first difference, because later steps would only repeat or spread it.
              ASSERT_EQ(broken, "") << size.rows << "x" << size.cols << ", " << nameOf(generator)
                                    << ", engine " << planeEngineName(engine) << ", torus " << t
                                    << " of " << count << ", step " << step;
            }
            batch.sweep();
            for (CompactLattice& torus : alone) torus.sweep();
          }
        }
      }
    }
  }
}

// The capacity is 64 divided by the columns, rounded down, but at least 1: 21 columns fit three
// times with one bit over, 33 only once, and 1024 columns still count as one torus although its
// rows span several words.
TEST(BatchedLattices, CapacityIsWhatFitsInAWord) {
  EXPECT_EQ(BatchedLattices::capacity(1), 64);
  EXPECT_EQ(BatchedLattices::capacity(21), 3);
  EXPECT_EQ(BatchedLattices::capacity(30), 2);
  EXPECT_EQ(BatchedLattices::capacity(32), 2);
  EXPECT_EQ(BatchedLattices::capacity(33), 1);
  EXPECT_EQ(BatchedLattices::capacity(1024), 1);
}

}  // namespace
