// The bit-plane step against the cell rule, field by field, and lattices
// stepped in threads against the same lattices stepped one after another.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/compact_lattice.h"
#include "model/lattice.h"
#include "support/fixtures.h"

namespace {

// Large shapes get fewer steps because every site is compared after every sweep.
struct Shape {
  int rows;
  int cols;
  int steps;
};

// Narrow and wide tori, around the word boundaries of a row.
const Shape shapes[] = {{1, 1, 12},   {1, 2, 12},   {2, 1, 12},     {2, 2, 12},   {3, 5, 12},
                        {7, 3, 12},   {1, 64, 12},  {64, 1, 12},    {1, 65, 12},  {2, 63, 12},
                        {3, 128, 10}, {4, 129, 10}, {5, 191, 8},    {30, 30, 20}, {64, 64, 8},
                        {200, 17, 6}, {9, 300, 6},  {1024, 1024, 1}};
// The ends matter: at 0.0 there is nothing to move, and at 1.0 every target is occupied.
const double densities[] = {0.0, 0.1, 0.5, 0.9, 1.0};

// Returns an empty text when all eight counters agree; otherwise each entry names the actual count
// first and then the expected one.
std::string sameTally(const MoveTally& expected, const MoveTally& actual) {
  std::ostringstream broken;
  for (Species s : {speciesA, speciesB}) {
    for (Direction d = 0; d < 4; ++d) {
      if (expected.departures(s, d) != actual.departures(s, d))
        broken << "tally " << s << "," << d << ": " << actual.departures(s, d) << " for "
               << expected.departures(s, d) << "; ";
    }
  }
  return broken.str();
}

// The cells of the global lattice as planes, in the layout of the engines.
std::vector<std::uint64_t> planesOfLattice(const PlaneShape& shape) {
  // Starts from zero words, since only occupied sites are written below.
  std::vector<std::uint64_t> planes(shape.wordCount(), 0);
  const Lattice& cells = lattice;
  for (int i = 0; i < shape.rows; ++i) {
    for (int j = 0; j < shape.cols; ++j) {
      const Cell& cell = cells.at(i, j);
      if (cell.isOccupied()) setSite(shape, planes.data(), i, j, cell.species(), cell.direction());
    }
  }
  return planes;
}

// The reference: the rule's two phases on the global lattice.
void stepByRule() {
  tally.reset();
  // Every site must decide before any commits; otherwise later sites would see neighbours that
  // have already moved.
  lattice.decideByRule();
  lattice.commitAll();
}

// Every cell field, the tally and the generator after each sweep, for the
// lattice's own sweep, the compact lattice and each engine on bare planes.
TEST(PlaneEngine, MatchesTheCellRuleOnNarrowWideAndLargeTori) {
  const std::vector<PlaneEngine> engines = enginesHere();
  for (const Shape& shape : shapes) {
    for (const double density : densities) {
      const auto seed = static_cast<std::uint32_t>(shape.rows * 7919 + shape.cols * 31) +
                        static_cast<std::uint32_t>(density * 1000);
      // The three lattices get the same arguments and so begin with the same cells and generator
      // state. The global one is the reference and is moved only by stepByRule().
      lattice = Lattice(shape.rows, shape.cols, density, seed);
      Lattice swept(shape.rows, shape.cols, density, seed);
      CompactLattice compact(shape.rows, shape.cols, density, seed);
      const PlaneShape planeShape = PlaneShape::of(shape.rows, shape.cols);
      // Each engine has its own planes and its own copy of the generator, taken after the fill,
      // and carries them through all steps. A difference in one engine thus cannot hide in or
      // spoil another.
      std::vector<std::vector<std::uint64_t>> planes(engines.size(), planesOfLattice(planeShape));
      std::vector<RandomSource> generators(engines.size(), lattice.generator());
      for (int step = 0; step < shape.steps; ++step) {
        stepByRule();
        swept.sweep();
        compact.sweep();
        std::ostringstream broken;
        const Lattice& expected = lattice;
        for (int i = 0; i < shape.rows; ++i) {
          for (int j = 0; j < shape.cols; ++j) {
            const Cell& cell = expected.at(i, j);
            // Here whole cells must be equal. The compact lattice is asked for species and
            // direction only where a site is occupied.
            if (!(swept.at(i, j) == cell)) broken << "cell " << i << "," << j << " differs; ";
            if (compact.isOccupied(i, j) != cell.isOccupied() ||
                (cell.isOccupied() && (compact.species(i, j) != cell.species() ||
                                       compact.direction(i, j) != cell.direction())))
              broken << "compact site " << i << "," << j << " differs; ";
          }
        }
        broken << sameTally(tally, swept.departures()) << sameTally(tally, compact.departures());
        // Equal cells are not enough: one draw too many or too few would part the lattices at a
        // later step, so the generator state is compared each time.
        if (swept.generator().state() != lattice.generator().state() ||
            compact.generator().state() != lattice.generator().state())
          broken << "generator differs; ";
        const std::vector<std::uint64_t> expectedPlanes = planesOfLattice(planeShape);
        for (std::size_t e = 0; e < engines.size(); ++e) {
          MoveTally departures;
          // The same planes are passed as source and destination, so this also checks that an
          // engine can step in place.
          PlaneStepper(engines[e])
              .step(planeShape, planes[e].data(), planes[e].data(), generators[e],
                    lattice.drawClasses(), departures);
          // Whole words are compared, so bits of empty sites and bits past the last column count
          // too.
          if (planes[e] != expectedPlanes)
            broken << "planes of " << planeEngineName(engines[e]) << " differ; ";
          if (generators[e].state() != lattice.generator().state())
            broken << "generator of " << planeEngineName(engines[e]) << " differs; ";
          broken << sameTally(tally, departures);
        }
        // The text gathers every difference of this step before the test stops, which shows
        // whether one engine or all of them went wrong.
        ASSERT_EQ(broken.str(), "")
            << shape.rows << " x " << shape.cols << ", density " << density << ", step " << step;
      }
    }
  }
}

// The second sweep has to start from the cells as they stand. Had it gone by the state it left
// itself, the A at (1, 1) would still be there and the B at (2, 3) would be missing. The B heads
// south, so it moves to row 1.
TEST(PlaneEngine, CellsChangedBetweenSweepsReachTheNextSweep) {
  setLattice({"....", "E...", "....", "...."});
  lattice.sweep();
  EXPECT_EQ(latticePicture(), (std::vector<std::string>{"....", ".A..", "....", "...."}));
  // A particle set by hand in the way, and the moved one emptied by hand.
  lattice.at(1, 1) = Cell();
  lattice.at(2, 3) = Cell::particle(speciesB, south);
  lattice.sweep();
  EXPECT_EQ(latticePicture(), (std::vector<std::string>{"....", "...B", "....", "...."}));
  EXPECT_EQ(lattice.departures().departures(speciesB, south), 1);
}

// The expected counts come from a cell lattice with the same arguments that is never swept. Moves
// neither create nor destroy particles, so the counts must still hold after ten sweeps.
TEST(CompactLattice, CountsItsParticlesBySpecies) {
  CompactLattice compact(30, 30, 0.5, 1700000000);
  lattice = Lattice(30, 30, 0.5, 1700000000);
  int counts[2] = {0, 0};
  const Lattice& cells = lattice;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) {
      if (cells.at(i, j).isOccupied()) ++counts[cells.at(i, j).species() == speciesA ? 0 : 1];
    }
  }
  for (int step = 0; step < 10; ++step) compact.sweep();
  EXPECT_EQ(compact.particleCount(speciesA), counts[0]);
  EXPECT_EQ(compact.particleCount(speciesB), counts[1]);
  EXPECT_EQ(compact.rowCount(), 30);
  EXPECT_EQ(compact.colCount(), 30);
}

// What a run leaves: its tallies and its final generator state.
struct RunRecord {
  // Eight counts per step, first A's four directions and then B's, one step after another.
  std::vector<std::int32_t> departures;
  std::uint32_t state = 0;

  friend bool operator==(const RunRecord& a, const RunRecord& b) {
    return a.departures == b.departures && a.state == b.state;
  }
};

// Takes the lattice by value and steps that copy. The parameter hides the global lattice of the
// same name, which is what lets several threads call this at once.
template <class AnyLattice>
RunRecord run(AnyLattice lattice, int steps) {
  RunRecord record;
  for (int step = 0; step < steps; ++step) {
    lattice.sweep();
    for (Species s : {speciesA, speciesB}) {
      for (Direction d = 0; d < 4; ++d)
        record.departures.push_back(lattice.departures().departures(s, d));
    }
  }
  record.state = lattice.generator().state();
  return record;
}

// Two runs per seed, with cells and compact; threads share nothing but the
// read-only engine choice.
std::vector<RunRecord> runsOf(std::uint32_t seed) {
  // The seeds 0 to 31 used below give 20 to 51 rows and 57 to 88 columns, so some tori have rows
  // within one 64-bit word and others need two.
  const int size = 20 + static_cast<int>(seed % 50);
  return {run(Lattice(size, size + 37, 0.5, seed), 40),
          run(CompactLattice(size, size + 37, 0.5, seed), 40)};
}

TEST(Threads, LatticesSteppedInEightThreadsMatchTheSerialRuns) {
  constexpr int threads = 8;
  constexpr int seedsPerThread = 4;
  std::vector<std::vector<RunRecord>> serial;
  serial.reserve(std::size_t{threads} * seedsPerThread);
  for (int k = 0; k < threads * seedsPerThread; ++k)
    serial.push_back(runsOf(static_cast<std::uint32_t>(k)));
  // Sized before the threads start, so each writes its own elements and the vector never grows
  // under them.
  std::vector<std::vector<RunRecord>> parallel(serial.size());
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop changes it while workers run. Each worker takes
    // every eighth seed, worker 3 for example 3, 11, 19 and 27, so no two write the same element.
    workers.emplace_back([t, &parallel] {
      for (int k = t; k < threads * seedsPerThread; k += threads)
        parallel[static_cast<std::size_t>(k)] = runsOf(static_cast<std::uint32_t>(k));
    });
  }
  // All workers must be joined before parallel is read, and before it goes out of scope, since
  // they hold a reference to it.
  for (auto& worker : workers) worker.join();
  for (std::size_t k = 0; k < serial.size(); ++k) {
    EXPECT_TRUE(parallel[k] == serial[k]) << "seed " << k;
    // Element 0 is the run with cells and element 1 the compact one; both must leave the same
    // tallies and generator state.
    EXPECT_TRUE(serial[k][0] == serial[k][1]) << "cells and compact differ for seed " << k;
  }
}

}  // namespace
