#pragma once

#include <cstdint>
#include <vector>

#include "model/bit_planes.h"
#include "model/counter_generator.h"
#include "model/draw_classes.h"
#include "model/move_tally.h"
#include "model/random_source.h"
#include "model/run_settings.h"
#include "model/state_measures.h"

// Several small tori of one size stepped together: the tori sit side by
// side in each 64-bit row word (a 30 x 30 torus fills 30 of its bits, so two
// share a word), so one pass of word operations steps them all. Each torus
// keeps its own generator, thresholds, draws and tally, and every torus
// goes through exactly the fills, draws and decisions that a CompactLattice
// of the same settings does, whatever its neighbours hold.
class BatchedLattices {
 public:
  // How many tori of rows x cols fit side by side: 1 where batching gains
  // nothing (more than 32 columns).
  static int capacity(int cols);

  // One torus per entry, all of one size and generator, at most
  // capacity(cols) of them, each of a random start (a jam band is built
  // by CompactLattice alone).
  explicit BatchedLattices(const std::vector<RunSettings>& settings,
                           PlaneEngine engine = defaultPlaneEngine());

  int count() const { return static_cast<int>(classes_.size()); }
  int rowCount() const { return shape_.rows; }
  int colCount() const { return cols_; }

  // One synchronous step of every torus, each exactly as CompactLattice::sweep.
  void sweep();

  // The state of torus t, as CompactLattice gives it.
  const MoveTally& departures(int t) const { return departures_[index(t)]; }
  std::uint64_t drawCount(int t) const { return draws_[index(t)]; }
  bool drawsWrapped(int t) const;
  int particleCount(int t, Species species) const;
  OccupancyBits occupancy(int t) const;

 private:
  static std::size_t index(int t) { return static_cast<std::size_t>(t); }
  // Torus t's columns of a word, from bit 0.
  std::uint64_t own(int t, std::uint64_t word) const;

  int cols_ = 1;
  PlaneShape shape_;  // of all the tori side by side
  std::vector<std::uint64_t> planes_;
  Generator kind_ = Generator::lcg;
  PlaneStepper stepper_;
  // Per torus, side by side for the step.
  std::vector<RandomSource> generators_;
  std::vector<CounterGenerator> counters_;
  std::vector<DrawClasses> classes_;
  std::vector<MoveTally> departures_;
  std::vector<std::uint64_t> draws_;
  std::uint64_t sweeps_ = 0;
};

// One torus of a batch, read as a CompactLattice is, for code that follows
// one run.
class BatchedTorus {
 public:
  BatchedTorus(const BatchedLattices& lattices, int t) : lattices_(&lattices), t_(t) {}

  int rowCount() const { return lattices_->rowCount(); }
  int colCount() const { return lattices_->colCount(); }
  const MoveTally& departures() const { return lattices_->departures(t_); }
  bool drawsWrapped() const { return lattices_->drawsWrapped(t_); }
  int particleCount(Species species) const { return lattices_->particleCount(t_, species); }
  OccupancyBits occupancy() const { return lattices_->occupancy(t_); }

 private:
  const BatchedLattices* lattices_ = nullptr;
  int t_ = 0;
};
