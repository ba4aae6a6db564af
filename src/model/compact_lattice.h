#pragma once

#include <cstdint>
#include <vector>

#include "model/bit_planes.h"
#include "model/counter_generator.h"
#include "model/draw_classes.h"
#include "model/model_constants.h"
#include "model/move_tally.h"
#include "model/random_source.h"
#include "model/run_settings.h"
#include "model/state_measures.h"

// A lattice held only as bit planes, for runs that need the departures and
// the particles but no cells: the same fill, draws and decisions as a
// Lattice with the same arguments, in about five bits per site. Each owns
// its generator and tally, so that one per thread can be stepped at once.
class CompactLattice {
 public:
  explicit CompactLattice(const RunSettings& settings, PlaneEngine engine = defaultPlaneEngine());
  // The counter generator keyed by `counterKey` instead of the seed, for a
  // run that has a 64-bit stream of its own.
  CompactLattice(const RunSettings& settings, std::uint64_t counterKey,
                 PlaneEngine engine = defaultPlaneEngine());
  // Nelvar's fill and generator.
  CompactLattice(int rows, int cols, double density, std::uint32_t seed,
                 double directionBias = bias);

  int rowCount() const { return shape_.rows; }
  int colCount() const { return shape_.cols; }

  // One synchronous step, exactly as Lattice::sweep.
  void sweep();
  // `steps` sweeps, each one's departures to eachStep[s] where it is given:
  // with the counter generator in bands, several steps at each hand-off of
  // the threads (PlaneStepper::advanceByCounter). departures() is the last's.
  void advance(std::int64_t steps, StepCounts* eachStep = nullptr);
  // The steps that advance takes at each hand-off: a caller that looks at
  // the run now and then gains nothing from calls of fewer.
  int stepsAtOnce() const {
    return kind_ == Generator::counter ? stepper_.stepsPerHandOff(shape_) : 1;
  }
  // Steps in bands of rows on up to `threads` threads from the next sweep
  // on: the same bytes for any count (and any steps at a hand-off).
  void setThreads(int threads, std::int64_t sitesPerBand = PlaneStepper::defaultSitesPerBand,
                  int stepsPerHandOff = 0) {
    stepper_.setThreads(threads, sitesPerBand, stepsPerHandOff);
  }
  PlaneEngine engine() const { return stepper_.engine(); }
  // Brings the particles to `a` A and `b` B at random sites, with this
  // run's generator (changeParticles), for a run that continues at another
  // density. The departures stay the last sweep's.
  void changeParticles(std::int64_t a, std::int64_t b);
  // Departures of the last sweep.
  const MoveTally& departures() const { return departures_; }
  // The LCG's state; unused with the counter generator.
  const RandomSource& generator() const { return generator_; }
  // Draws taken since the fill began, the fill's included.
  std::uint64_t drawCount() const { return draws_; }
  // Whether the LCG has passed its period of 2^31 draws, so that its draws
  // repeat those of the run's start. Never with the counter generator.
  bool drawsWrapped() const;

  // The run as it is now, which restore() takes back exactly: from it the
  // run goes on as it went on from here.
  struct Snapshot {
    std::vector<std::uint64_t> planes;
    RandomSource generator;
    CounterStream stream;
    MoveTally departures;
    std::uint64_t sweeps = 0;
    std::uint64_t draws = 0;
  };
  Snapshot snapshot() const { return {planes_, generator_, stream_, departures_, sweeps_, draws_}; }
  // Back to `kept`, a snapshot of this run.
  void restore(const Snapshot& kept);

  // Particles of one species (0 is A, any other value B).
  int particleCount(Species species) const;
  // The site at row i, column j, both within the lattice.
  bool isOccupied(int i, int j) const;
  // Meaningful only for an occupied site.
  Species species(int i, int j) const;
  Direction direction(int i, int j) const;
  // Which sites hold a particle, and which of them a B, for the measures of
  // the state.
  OccupancyBits occupancy() const;

  // The whole state, which restartFrom takes back exactly.
  const std::vector<std::uint64_t>& planes() const { return planes_; }
  // Continues from `planes`, a state of this torus, as a new run of the
  // counter generator keyed by `counterKey`: its steps counted from the
  // first again, so that the run from a kept state is a pure function of
  // the state and the key.
  void restartFrom(const std::vector<std::uint64_t>& planes, std::uint64_t counterKey);

 private:
  bool bitAt(int i, int j, int plane) const;
  // The first state the settings name; returns the draws it took.
  template <class Draws>
  std::uint64_t firstState(const RunSettings& settings, Draws& draws);

  PlaneShape shape_;
  std::vector<std::uint64_t> planes_;
  Generator kind_ = Generator::lcg;
  RandomSource generator_;
  CounterGenerator counter_;
  // The counter generator's construction draws: the fill's, then every
  // change's, one stream.
  CounterStream stream_;
  DrawClasses classes_;
  MoveTally departures_;
  PlaneStepper stepper_;
  std::uint64_t sweeps_ = 0;
  std::uint64_t draws_ = 0;
};
