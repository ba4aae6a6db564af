#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/bit_planes.h"
#include "model/cell.h"
#include "model/move_tally.h"

// The torus of cells, with its synchronous update and its two observables.
// Each lattice owns its run: its generator, its draw classes and the tally of
// its last sweep, so that lattices can be stepped in separate threads.
class Lattice {
 public:
  // Seeds the generator from the clock, then fills every cell.
  Lattice(int rows, int cols, double density);
  // Same with a chosen seed (and bias), so that a run can be reproduced.
  Lattice(int rows, int cols, double density, std::uint32_t seed, double directionBias = bias);

  int rowCount() const { return rows; }
  int colCount() const { return cols; }

  // Cell at row i, column j taken on the torus; any index is accepted. The
  // cells may be changed through the reference until the next sweep, which
  // then rebuilds its bit planes from them.
  Cell& at(int i, int j) {
    planesCurrent_ = false;
    return cells[wrap(i, rows)][wrap(j, cols)];
  }
  const Cell& at(int i, int j) const { return cells[wrap(i, rows)][wrap(j, cols)]; }

  RandomSource& generator() { return generator_; }
  const RandomSource& generator() const { return generator_; }
  const DrawClasses& drawClasses() const { return classes_; }
  // Departures of the last sweep.
  const MoveTally& departures() const { return departures_; }

  void print() const;
  // One synchronous step: every cell decides from the untouched state, then
  // every cell commits. With the trace on, cells decide through Cell::rule so
  // that its trace lines appear (which only the global lattice can do, as
  // the rule reads it); otherwise the step is taken on bit planes kept beside
  // the cells, and only what changed is written back to them.
  void sweep();
  // The two phases of the rule's sweep, public so that tests can compare it
  // with the bit planes. decideByRule records into the global tally, as the
  // rule does.
  void decideByRule();
  void commitAll();
  // The program's step: sweeps, reports into the global tally and prints it.
  void timeStep(int t);
  void autocorrelation() const;
  // The autocorrelation sum for one diagonal shift d.
  int autocorrelationAt(int d) const;

 private:
  void fill();
  void rebuildPlanes();
  void writeBackChanges();

  // Callers mostly step one site over the border, so compare before dividing.
  static std::size_t wrap(int index, int size) {
    int wrapped = index;
    if (wrapped < 0) {
      wrapped += size;
    } else if (wrapped >= size) {
      wrapped -= size;
    }
    if (wrapped < 0 || wrapped >= size) {  // more than one turn away
      wrapped = index % size;
      if (wrapped < 0) wrapped += size;
    }
    return static_cast<std::size_t>(wrapped);
  }

  std::vector<std::vector<Cell>> cells;
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  RandomSource generator_;
  DrawClasses classes_;
  MoveTally departures_;
  // The cells as bit planes, current unless cells were reached from outside
  // a sweep; the second set receives each step.
  PlaneShape shape_;
  std::vector<std::uint64_t> planes_;
  PlaneStepper stepper_;
  std::vector<std::uint64_t> steppedPlanes_;
  bool planesCurrent_ = false;
};

// The program's single instances; the cells reach them directly.
extern Lattice lattice;
extern MoveTally tally;
extern const bool trace;
