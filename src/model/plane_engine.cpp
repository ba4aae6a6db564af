// The step around the kernel: the shape's input, the generators' keys and
// jumps, the tally, and the bands of rows that threads step at once.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model/bit_planes.h"
#include "model/plane_step.h"

// A row takes as many 64-bit words as its columns need, the last one perhaps partly used: 130
// columns give 3 words, lastBits 2 and lastMask 0b11. The column count must be at least 1.
PlaneShape PlaneShape::of(int rowCount, int colCount) {
  PlaneShape shape;
  shape.rows = rowCount;
  shape.cols = colCount;
  shape.words = (colCount + 63) / 64;
  shape.lastBits = colCount - 64 * (shape.words - 1);
  // A full last word is a case of its own, since shifting a 64-bit value by 64 is undefined.
  shape.lastMask =
      shape.lastBits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << shape.lastBits) - 1;
  return shape;
}

namespace {

// Null as long as no engine has been chosen; defaultPlaneEngine then falls back on the header-only
// one.
PlaneEngine defaultEngine = nullptr;

// `leaving` counts both species and `leavingB` the B among them, so A's share is the difference: 7
// leaving with 3 of them B records 4 A and 3 B. The reset makes the tally hold this step alone.
void tallyDepartures(const PlaneStepCounts& counts, MoveTally& departures) {
  departures.reset();
  for (Direction d = 0; d < 4; ++d) {
    departures.add(speciesA, d, static_cast<std::int32_t>(counts.leaving[d] - counts.leavingB[d]));
    departures.add(speciesB, d, static_cast<std::int32_t>(counts.leavingB[d]));
  }
}

void addCounts(const PlaneStepCounts& band, PlaneStepCounts& total) {
  for (int d = 0; d < 4; ++d) {
    total.leaving[d] += band.leaving[d];
    total.leavingB[d] += band.leavingB[d];
  }
}

// Where the threads of one step wait for each other between its phases.
class StepBarrier {
 public:
  explicit StepBarrier(int threads) : threads_(threads) {}

  // The last thread to arrive opens the next round and wakes the others. Setting the count back to
  // 0 there lets one barrier serve several phases of a step.
  void arriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiters watch the round and not the count, which is already 0 again when they wake and may
    // be rising for the next phase. The round also sends a spurious wakeup back to waiting.
    const std::uint64_t round = round_;
    if (++arrived_ == threads_) {
      arrived_ = 0;
      ++round_;
      changed_.notify_all();
      return;
    }
    changed_.wait(lock, [&] { return round_ != round; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int threads_ = 1;
  int arrived_ = 0;
  std::uint64_t round_ = 0;
};

}  // namespace

// Helper threads for the bands after the first, which the stepping thread
// takes itself: woken for each step, since starting threads for every step
// costs more than the bands of a large torus take.
class BandThreads {
 public:
  explicit BandThreads(int helpers) {
    threads_.reserve(static_cast<std::size_t>(helpers));
    // Helper k serves band k + 1, because band 0 belongs to the thread that calls run.
    for (int k = 0; k < helpers; ++k)
      threads_.emplace_back([this, k] { serve(static_cast<std::size_t>(k) + 1); });
  }
  BandThreads(const BandThreads&) = delete;
  BandThreads& operator=(const BandThreads&) = delete;
  ~BandThreads() {
    {
      // Set under the mutex, so that a helper cannot test its condition just before the change and
      // fall asleep just after the notice.
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // The helpers use the mutex and the conditions until they return, so they must end before
    // those members are destroyed.
    for (std::thread& thread : threads_) thread.join();
  }

  int helpers() const { return static_cast<int>(threads_.size()); }

  // work(0) on the calling thread and work(b) for each helper b, back when
  // all are done.
  void run(const std::function<void(std::size_t)>& work) {
    {
      // Work, pending count and round change under one lock: a helper that sees the new round also
      // finds the work that goes with it.
      const std::lock_guard<std::mutex> lock(mutex_);
      work_ = &work;
      pending_ = helpers();
      ++round_;
    }
    wake_.notify_all();
    work(0);
    std::unique_lock<std::mutex> lock(mutex_);
    // `work` belongs to the caller and helpers hold only a pointer to it, so run may not return
    // before the last of them is done.
    done_.wait(lock, [&] { return pending_ == 0; });
    work_ = nullptr;
  }

 private:
  void serve(std::size_t band) {
    // Starts at 0 like round_, so a helper that gets going only after the first run has raised the
    // round to 1 still takes that round.
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      const std::function<void(std::size_t)>* work = work_;
      // The work runs unlocked because the bands wait for each other at a barrier inside it; a
      // helper that kept the lock would stop the others from ever arriving.
      lock.unlock();
      (*work)(band);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::uint64_t round_ = 0;
  int pending_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

PlaneEngine defaultPlaneEngine() {
  return defaultEngine != nullptr ? defaultEngine : headerOnlyPlaneEngine();
}

void setDefaultPlaneEngine(PlaneEngine engine) { defaultEngine = engine; }

const char* planeEngineName(PlaneEngine engine) { return engine->name; }

PlaneStepper::PlaneStepper(PlaneEngine engine, int threads)
    : engine_(engine), threads_(std::max(threads, 1)) {}

// Leaves out bandThreads_: helpers belong to one stepper, and the copy starts its own at its first
// step in several bands.
PlaneStepper::PlaneStepper(const PlaneStepper& other)
    : engine_(other.engine_),
      threads_(other.threads_),
      sitesPerBand_(other.sitesPerBand_),
      accepts_(other.accepts_),
      rowKeys_(other.rowKeys_),
      laneCounts_(other.laneCounts_) {
  std::memcpy(thresholds_, other.thresholds_, sizeof thresholds_);
}

PlaneStepper& PlaneStepper::operator=(const PlaneStepper& other) {
  // Moving a fresh copy in also replaces the helpers by none, so the next step in several bands
  // starts new ones.
  if (this != &other) *this = PlaneStepper(other);
  return *this;
}

// These are defaulted here, after the definition of BandThreads, since destroying a unique_ptr
// needs the complete type.
PlaneStepper::PlaneStepper(PlaneStepper&& other) noexcept = default;
PlaneStepper& PlaneStepper::operator=(PlaneStepper&& other) noexcept = default;
PlaneStepper::~PlaneStepper() = default;

void PlaneStepper::setThreads(int threads, std::int64_t sitesPerBand) {
  threads_ = std::max(threads, 1);
  // At least 1, because bandsFor divides by it.
  sitesPerBand_ = std::max<std::int64_t>(sitesPerBand, 1);
}

// The result points into accepts_, so it holds only until the next call, which may resize that
// buffer.
PlaneStepInput PlaneStepper::inputFor(const PlaneShape& shape, const std::uint64_t* from,
                                      std::uint64_t* to, int laneBits) {
  accepts_.resize(static_cast<std::size_t>(shape.rows) * 2 * static_cast<std::size_t>(shape.words));
  PlaneStepInput in;
  in.rows = shape.rows;
  in.words = shape.words;
  in.lastBits = shape.lastBits;
  in.lastMask = shape.lastMask;
  in.firstRow = 0;
  in.endRow = shape.rows;
  in.from = from;
  in.to = to;
  in.scratch = accepts_.data();
  // Several tori share a word only when a row fits in one: 60 used bits in lanes of 20 make 3
  // lanes. Longer rows are a single torus.
  in.lanes = shape.words == 1 ? shape.lastBits / laneBits : 1;
  in.laneBits = laneBits;
  in.laneFirst = 0;
  in.laneLast = 0;
  for (int t = 0; t < in.lanes; ++t) {
    // Marks the border columns of each lane: lanes of 20 bits have their first columns at bits 0,
    // 20 and 40 and their last at 19, 39 and 59.
    in.laneFirst |= std::uint64_t{1} << (t * laneBits);
    in.laneLast |= std::uint64_t{1} << (t * laneBits + laneBits - 1);
  }
  return in;
}

// No more bands than rows, and on average at least sitesPerBand_ sites in each: 1024 x 1024 sites
// at 2^18 per band allow 4. A torus too small for one such band gives 0, which is raised to 1.
int PlaneStepper::bandsFor(const PlaneShape& shape) const {
  const std::int64_t sites = std::int64_t{shape.rows} * shape.cols;
  const auto most = static_cast<int>(std::min<std::int64_t>(shape.rows, sites / sitesPerBand_));
  return std::max(1, std::min(threads_, most));
}

std::uint64_t PlaneStepper::step(const PlaneShape& shape, const std::uint64_t* from,
                                 std::uint64_t* to, RandomSource& generator,
                                 const DrawClasses& classes, MoveTally& departures) {
  const PlaneStepInput in = inputFor(shape, from, to, shape.lastBits);
  PlaneStepCounts counts;
  const std::uint64_t draws =
      inBands(in, bandsFor(shape), counts,
              [&](const PlaneStepInput& band, std::uint64_t drawsBefore, PlaneStepCounts& own) {
                // Each band starts from the generator's state moved past the draws of the rows
                // before it, so the draws a row gets do not depend on the number of bands.
                return engine_->moveByLcg(band, jumpOver(drawsBefore).apply(generator.state()),
                                          classes.firstOfClass, own);
              });
  // Waits until the bands are done, since all of them jump from the state before the step.
  generator.skip(draws);
  tallyDepartures(counts, departures);
  return draws;
}

std::uint64_t PlaneStepper::stepByCounter(const PlaneShape& shape, const std::uint64_t* from,
                                          std::uint64_t* to, const CounterGenerator& generator,
                                          std::uint64_t phase, const DrawClasses& classes,
                                          MoveTally& departures) {
  const PlaneStepInput in = inputFor(shape, from, to, shape.lastBits);
  setRowKeys(generator, phase, shape.rows, 0);
  PlaneStepCounts counts;
  // Taken after setRowKeys, whose resize may move the array; from here on the bands only read it.
  const std::uint32_t* keys = rowKeys_.data();
  // The counter generator's draws need no jump: each site's is its own.
  const std::uint64_t draws = inBands(
      in, bandsFor(shape), counts,
      [&](const PlaneStepInput& band, std::uint64_t /*drawsBefore*/, PlaneStepCounts& own) {
        return engine_->moveByCounter(band, keys, classes.firstOfClass, own);
      },
      false);
  tallyDepartures(counts, departures);
  return draws;
}

void PlaneStepper::setRowKeys(const CounterGenerator& generator, std::uint64_t phase, int rows,
                              int torus) {
  const auto count = 2 * static_cast<std::size_t>(rows);
  const std::size_t first = count * static_cast<std::size_t>(torus);
  // Torus t's keys start at 2 * rows * t, two per row: with 30 rows, row 4 of torus 1 has entries
  // 68 and 69. Tori must be set in rising order, because the resize for an earlier one would cut
  // off the keys of those after it.
  rowKeys_.resize(first + count);
  const std::uint64_t phaseKey = generator.phaseKey(phase);
  for (int i = 0; i < rows; ++i) {
    const CounterKeys keys = CounterGenerator::rowKeysOf(phaseKey, static_cast<std::uint32_t>(i));
    rowKeys_[first + 2 * static_cast<std::size_t>(i)] = keys.first;
    rowKeys_[first + 2 * static_cast<std::size_t>(i) + 1] = keys.second;
  }
}

// Runs decide and then moveBand over all rows, adds the departures to `counts` and returns the
// draws taken. moveBand gets its band, the number of draws before it (0 throughout if
// needsDrawsBefore is false) and counts of its own, so bands share no counter.
template <class MoveBand>
std::uint64_t PlaneStepper::inBands(const PlaneStepInput& in, int bands, PlaneStepCounts& counts,
                                    MoveBand&& moveBand, bool needsDrawsBefore) {
  if (bands == 1) {
    engine_->decide(in);
    return moveBand(in, 0, counts);
  }
  // Band b holds rows [rows * b / bands, rows * (b + 1) / bands); each
  // decides its rows, then counts the particles it will hold, so that every
  // band knows the draws of the rows before it, then moves.
  std::vector<PlaneStepInput> inputs(static_cast<std::size_t>(bands), in);
  for (int b = 0; b < bands; ++b) {
    // Each band ends where the next begins, so every row is in exactly one: 10 rows in 3 bands
    // split into 0 to 2, 3 to 5 and 6 to 9. The product is 64-bit so that it cannot overflow.
    inputs[static_cast<std::size_t>(b)].firstRow =
        static_cast<int>(std::int64_t{in.rows} * b / bands);
    inputs[static_cast<std::size_t>(b)].endRow =
        static_cast<int>(std::int64_t{in.rows} * (b + 1) / bands);
  }
  std::vector<std::uint64_t> particles(static_cast<std::size_t>(bands), 0);
  std::vector<std::uint64_t> draws(static_cast<std::size_t>(bands), 0);
  std::vector<PlaneStepCounts> bandCounts(static_cast<std::size_t>(bands));
  StepBarrier barrier(bands);
  const PlaneKernel* engine = engine_;
  const auto work = [&](std::size_t b) {
    const PlaneStepInput& band = inputs[b];
    engine->decide(band);
    barrier.arriveAndWait();
    if (needsDrawsBefore) {
      // The last band's count stays 0, as no band after it needs it. The wait that follows is for
      // all bands alike: it lets every count be written before any band adds them up, and a band
      // that skipped it would leave the others waiting.
      if (b + 1 < inputs.size()) particles[b] = engine->particlesAfter(band);
      barrier.arriveAndWait();
    }
    std::uint64_t before = 0;
    // One draw per particle: if the first two bands will hold 5 and 7 particles, the third starts
    // 12 draws on.
    for (std::size_t k = 0; k < b; ++k) before += particles[k];
    // Moving overwrites the band's own rows only after every band has
    // decided, which is all that reads the rows beside a band.
    draws[b] = moveBand(band, before, bandCounts[b]);
  };
  // Helpers are kept from step to step and replaced only when the number of bands changes.
  if (!bandThreads_ || bandThreads_->helpers() != bands - 1)
    bandThreads_ = std::make_unique<BandThreads>(bands - 1);
  bandThreads_->run(work);
  std::uint64_t total = 0;
  for (std::size_t b = 0; b < inputs.size(); ++b) {
    total += draws[b];
    addCounts(bandCounts[b], counts);
  }
  return total;
}

// Steps tori packed side by side in the same words, in place: `planes` is both source and target,
// which works because decide has finished with all rows before any of them moves.
void PlaneStepper::stepLanes(const PlaneShape& shape, int laneBits, std::uint64_t* planes,
                             RandomSource* generators, const DrawClasses* classes,
                             MoveTally* departures, std::uint64_t* draws) {
  const PlaneStepInput in = inputFor(shape, planes, planes, laneBits);
  const std::size_t lanes = setLanes(classes, in.lanes);
  // These arrays have a fixed size, so the shape may not hold more than maxLanes lanes.
  std::uint32_t states[maxLanes] = {};
  for (std::size_t t = 0; t < lanes; ++t) states[t] = generators[t].state();
  std::uint64_t taken[maxLanes] = {};
  engine_->decide(in);
  engine_->moveLanesByLcg(in, states, thresholds_, laneCounts_.data(), taken);
  for (std::size_t t = 0; t < lanes; ++t) {
    // Each generator moves on only by the draws of its own lane, which differ from lane to lane.
    generators[t].skip(taken[t]);
    draws[t] += taken[t];
    tallyDepartures(laneCounts_[t], departures[t]);
  }
}

void PlaneStepper::stepLanesByCounter(const PlaneShape& shape, int laneBits, std::uint64_t* planes,
                                      const CounterGenerator* generators, std::uint64_t phase,
                                      const DrawClasses* classes, MoveTally* departures,
                                      std::uint64_t* draws) {
  const PlaneStepInput in = inputFor(shape, planes, planes, laneBits);
  const std::size_t lanes = setLanes(classes, in.lanes);
  // In rising order, as setRowKeys needs.
  for (std::size_t t = 0; t < lanes; ++t)
    setRowKeys(generators[t], phase, shape.rows, static_cast<int>(t));
  std::uint64_t taken[maxLanes] = {};
  engine_->decide(in);
  engine_->moveLanesByCounter(in, rowKeys_.data(), thresholds_, laneCounts_.data(), taken);
  for (std::size_t t = 0; t < lanes; ++t) {
    // Draws add up over the calls, so the caller sets them to zero at the start; the tally is
    // replaced at each step.
    draws[t] += taken[t];
    tallyDepartures(laneCounts_[t], departures[t]);
  }
}

// Clears the lanes' counts and gathers their thresholds into one table for the kernel. It runs at
// every step, so each lane can have its own draw classes and no counts carry over.
std::size_t PlaneStepper::setLanes(const DrawClasses* classes, int lanes) {
  const auto count = static_cast<std::size_t>(lanes);
  laneCounts_.assign(count, PlaneStepCounts());
  for (std::size_t t = 0; t < count; ++t) {
    for (int s = 0; s < 2; ++s) {
      for (int k = 0; k < 3; ++k) thresholds_[t][s][k] = classes[t].firstOfClass[s][k];
    }
  }
  return count;
}
