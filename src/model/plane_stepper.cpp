// The step around the kernel: the shape's input, the generators' keys and
// jumps, the tally, and the bands of rows that threads step at once
// (band_threads.h).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "model/band_threads.h"
#include "model/bit_planes.h"
#include "model/plane_step.h"
#include "model/word_bits.h"

PlaneShape PlaneShape::of(int rowCount, int colCount) {
  PlaneShape shape;
  shape.rows = rowCount;
  shape.cols = colCount;
  shape.words = (colCount + 63) / 64;
  shape.lastBits = colCount - 64 * (shape.words - 1);
  shape.lastMask =
      shape.lastBits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << shape.lastBits) - 1;
  return shape;
}

namespace {

PlaneEngine defaultEngine = nullptr;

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

// The particles that cross a band's two edges in a step, in less out: a
// particle crosses when the row across the edge accepts it. N moves to the
// next row, S to the previous one.
std::int64_t netArrivals(const PlaneStepInput& band) {
  const auto words = static_cast<std::size_t>(band.words);
  const std::size_t stride = 5 * words;
  const auto planesOf = [&](int row) { return band.from + static_cast<std::size_t>(row) * stride; };
  const std::uint64_t* above = planesOf(band.aboveRow);
  const std::uint64_t* below = planesOf(band.belowRow);
  const std::uint64_t* first = planesOf(band.firstRow);
  const std::uint64_t* last = planesOf(band.endRow - 1);
  const std::uint64_t* acceptsFirst =
      band.scratch + static_cast<std::size_t>(band.firstRow) * 2 * words;
  const std::uint64_t* acceptsLast =
      band.scratch + static_cast<std::size_t>(band.endRow - 1) * 2 * words;
  std::int64_t net = 0;
  for (std::size_t k = 0; k < words; ++k) {
    net += setBitCount(above[k] & acceptsFirst[k]) +
           setBitCount(below[2 * words + k] & acceptsLast[k]);
    net -= setBitCount(first[2 * words + k] & band.acceptsAbove[k]) +
           setBitCount(last[k] & band.acceptsBelow[k]);
  }
  return net;
}

}  // namespace

// One band's part of a step, on its own cache lines: its rows, the
// acceptance of the rows just outside them, and what it counted.
struct alignas(64) PlaneStepper::Band {
  PlaneStepInput rows;
  PlaneStepInput above;
  PlaneStepInput below;
  std::vector<std::uint64_t> borderAccepts;
  std::uint64_t particlesAfter = 0;
  std::uint64_t draws = 0;
  PlaneStepCounts counts;
  // Several steps at a hand-off: a copy of the band's rows and those beside
  // them, their acceptance and row keys, and the tally of each step.
  std::vector<std::uint64_t> copy;
  std::vector<std::uint64_t> copyAccepts;
  std::vector<std::uint32_t> copyKeys;
  std::vector<PlaneStepCounts> stepCounts;
};

PlaneEngine defaultPlaneEngine() {
  return defaultEngine != nullptr ? defaultEngine : headerOnlyPlaneEngine();
}

void setDefaultPlaneEngine(PlaneEngine engine) { defaultEngine = engine; }

const char* planeEngineName(PlaneEngine engine) { return engine->name; }

PlaneStepper::PlaneStepper(PlaneEngine engine, int threads)
    : engine_(engine), threads_(std::max(threads, 1)) {}

PlaneStepper::PlaneStepper(const PlaneStepper& other)
    : engine_(other.engine_),
      threads_(other.threads_),
      sitesPerBand_(other.sitesPerBand_),
      stepsPerHandOff_(other.stepsPerHandOff_),
      accepts_(other.accepts_),
      rowKeys_(other.rowKeys_),
      laneCounts_(other.laneCounts_) {
  std::memcpy(thresholds_, other.thresholds_, sizeof thresholds_);
}

PlaneStepper& PlaneStepper::operator=(const PlaneStepper& other) {
  if (this != &other) *this = PlaneStepper(other);
  return *this;
}

PlaneStepper::PlaneStepper(PlaneStepper&& other) noexcept = default;
PlaneStepper& PlaneStepper::operator=(PlaneStepper&& other) noexcept = default;
PlaneStepper::~PlaneStepper() = default;

void PlaneStepper::setThreads(int threads, std::int64_t sitesPerBand, int stepsPerHandOff) {
  threads_ = std::max(threads, 1);
  sitesPerBand_ = std::max<std::int64_t>(sitesPerBand, 1);
  stepsPerHandOff_ = std::max(stepsPerHandOff, 0);
}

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
  in.lanes = shape.words == 1 ? shape.lastBits / laneBits : 1;
  in.laneBits = laneBits;
  in.laneFirst = 0;
  in.laneLast = 0;
  for (int t = 0; t < in.lanes; ++t) {
    in.laneFirst |= std::uint64_t{1} << (t * laneBits);
    in.laneLast |= std::uint64_t{1} << (t * laneBits + laneBits - 1);
  }
  return in;
}

int PlaneStepper::bandsFor(const PlaneShape& shape) const {
  const std::int64_t sites = std::int64_t{shape.rows} * shape.cols;
  // Two rows or more a band, so that only its neighbours read its rows.
  const auto most = static_cast<int>(std::min<std::int64_t>(shape.rows / 2, sites / sitesPerBand_));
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
                return engine_->moveByLcg(band, jumpOver(drawsBefore).apply(generator.state()),
                                          classes.firstOfClass, own);
              });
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

int PlaneStepper::stepsPerHandOff(const PlaneShape& shape) const {
  const int bands = bandsFor(shape);
  if (bands == 1) return 1;
  if (stepsPerHandOff_ > 0) return stepsPerHandOff_;
  // Each step of k at a hand-off decides and moves about 4k rows more than
  // the band's own: k at most a 32nd of the band's rows keeps that within
  // an eighth, and 8 steps a hand-off leave little of it to save.
  return std::clamp(shape.rows / bands / 32, 1, 8);
}

std::uint64_t PlaneStepper::advanceByCounter(const PlaneShape& shape, std::uint64_t* planes,
                                             const CounterGenerator& generator,
                                             std::uint64_t firstPhase, std::int64_t steps,
                                             const DrawClasses& classes, MoveTally* departures) {
  const int most = stepsPerHandOff(shape);
  const int bands = bandsStarted(bandsFor(shape));
  std::uint64_t draws = 0;
  if (bands == 1 || most == 1) {
    for (std::int64_t s = 0; s < steps; ++s) {
      draws += stepByCounter(shape, planes, planes, generator,
                             firstPhase + static_cast<std::uint64_t>(s), classes, departures[s]);
    }
    return draws;
  }
  const PlaneStepInput in = inputFor(shape, planes, planes, shape.lastBits);
  setBands(in, bands);
  BandThreads& threads = *bandThreads_;
  for (std::int64_t done = 0; done < steps;) {
    const int round = static_cast<int>(std::min<std::int64_t>(most, steps - done));
    phaseKeys_.resize(static_cast<std::size_t>(round));
    for (int s = 0; s < round; ++s) {
      phaseKeys_[static_cast<std::size_t>(s)] =
          generator.phaseKey(firstPhase + static_cast<std::uint64_t>(done + s));
    }
    threads.run([&](std::size_t b) { advanceBand(b, in, round, classes.firstOfClass); });
    for (int s = 0; s < round; ++s) {
      PlaneStepCounts counts;
      for (const Band& band : bands_)
        addCounts(band.stepCounts[static_cast<std::size_t>(s)], counts);
      tallyDepartures(counts, departures[done + s]);
    }
    for (const Band& band : bands_) draws += band.draws;
    done += round;
  }
  return draws;
}

void PlaneStepper::advanceBand(std::size_t b, const PlaneStepInput& in, int steps,
                               const ClassThresholds& firstOfClass) {
  Band& own = bands_[b];
  const int first = own.rows.firstRow;
  const int count = own.rows.endRow - first;
  // The copy's row r is the torus's row first - 2 * steps + r, around the
  // torus (more than once on a torus of fewer rows than the copy).
  const int halo = 2 * steps;
  const int rows = count + 2 * halo;
  const auto words = static_cast<std::size_t>(in.words);
  const std::size_t stride = 5 * words;
  const auto torusRow = [&](int r) {
    const int row = (first - halo + r) % in.rows;
    return static_cast<std::size_t>(row < 0 ? row + in.rows : row);
  };
  own.copy.resize(static_cast<std::size_t>(rows) * stride);
  own.copyAccepts.resize(static_cast<std::size_t>(rows) * 2 * words);
  own.copyKeys.resize(2 * static_cast<std::size_t>(rows));
  own.stepCounts.assign(static_cast<std::size_t>(steps), PlaneStepCounts());
  for (int r = 0; r < rows; ++r) {
    std::memcpy(own.copy.data() + static_cast<std::size_t>(r) * stride,
                in.from + torusRow(r) * stride, stride * sizeof(std::uint64_t));
  }
  BandThreads& threads = *bandThreads_;
  const std::uint64_t round = threads.round();
  threads.signal(b).publish(round);

  PlaneStepInput at = in;
  at.rows = rows;
  at.from = own.copy.data();
  at.to = own.copy.data();
  at.scratch = own.copyAccepts.data();
  at.acceptsAbove = nullptr;
  at.acceptsBelow = nullptr;
  at.aboveRow = -1;
  at.belowRow = -1;
  const std::uint32_t* keys = own.copyKeys.data();
  own.draws = 0;
  PlaneStepCounts beside;
  const auto move = [&](int from, int end, PlaneStepCounts& counts) {
    at.firstRow = from;
    at.endRow = end;
    return from < end ? engine_->moveByCounter(at, keys, firstOfClass, counts) : 0;
  };
  for (int s = 1; s <= steps; ++s) {
    // Step s decides rows [2s - 1, rows - 2s + 1) of the copy from the rows
    // one further out, valid after step s - 1, and moves the rows within.
    const std::uint64_t phaseKey = phaseKeys_[static_cast<std::size_t>(s - 1)];
    for (int r = 2 * s; r < rows - 2 * s; ++r) {
      const CounterKeys rowKeys =
          CounterGenerator::rowKeysOf(phaseKey, static_cast<std::uint32_t>(torusRow(r)));
      own.copyKeys[2 * static_cast<std::size_t>(r)] = rowKeys.first;
      own.copyKeys[2 * static_cast<std::size_t>(r) + 1] = rowKeys.second;
    }
    at.firstRow = 2 * s - 1;
    at.endRow = rows - 2 * s + 1;
    engine_->decide(at);
    // Only the band's own rows count, once each.
    move(2 * s, halo, beside);
    own.draws += move(halo, halo + count, own.stepCounts[static_cast<std::size_t>(s - 1)]);
    move(halo + count, rows - 2 * s, beside);
  }
  // Every band whose copy reaches into these rows (its neighbours, and
  // further where the copy is longer than they are) has taken it.
  for (std::size_t k = 0; k < bands_.size(); ++k) threads.signal(k).waitFor(round);
  std::memcpy(in.to + static_cast<std::size_t>(first) * stride,
              own.copy.data() + static_cast<std::size_t>(halo) * stride,
              static_cast<std::size_t>(count) * stride * sizeof(std::uint64_t));
}

void PlaneStepper::setRowKeys(const CounterGenerator& generator, std::uint64_t phase, int rows,
                              int torus) {
  const auto count = 2 * static_cast<std::size_t>(rows);
  const std::size_t first = count * static_cast<std::size_t>(torus);
  rowKeys_.resize(first + count);
  const std::uint64_t phaseKey = generator.phaseKey(phase);
  for (int i = 0; i < rows; ++i) {
    const CounterKeys keys = CounterGenerator::rowKeysOf(phaseKey, static_cast<std::uint32_t>(i));
    rowKeys_[first + 2 * static_cast<std::size_t>(i)] = keys.first;
    rowKeys_[first + 2 * static_cast<std::size_t>(i) + 1] = keys.second;
  }
}

int PlaneStepper::bandsStarted(int bands) {
  if (bands == 1) return 1;
  if (!bandThreads_ || bandThreads_->wanted() != bands - 1) {
    bandThreads_.reset();
    bandThreads_ = std::make_unique<BandThreads>(bands - 1);
  }
  return bandThreads_->helpers() + 1;
}

void PlaneStepper::setBands(const PlaneStepInput& in, int count) {
  bands_.resize(static_cast<std::size_t>(count));
  const auto rowWords = 2 * static_cast<std::size_t>(in.words);
  for (int b = 0; b < count; ++b) {
    Band& band = bands_[static_cast<std::size_t>(b)];
    band.borderAccepts.resize(2 * rowWords);
    PlaneStepInput rows = in;
    rows.firstRow = static_cast<int>(std::int64_t{in.rows} * b / count);
    rows.endRow = static_cast<int>(std::int64_t{in.rows} * (b + 1) / count);
    rows.aboveRow = rows.firstRow == 0 ? in.rows - 1 : rows.firstRow - 1;
    rows.belowRow = rows.endRow == in.rows ? 0 : rows.endRow;
    rows.acceptsAbove = band.borderAccepts.data();
    rows.acceptsBelow = band.borderAccepts.data() + rowWords;
    band.rows = rows;
    band.above = rows;
    band.above.firstRow = rows.aboveRow;
    band.above.endRow = rows.aboveRow + 1;
    band.below = rows;
    band.below.firstRow = rows.belowRow;
    band.below.endRow = rows.belowRow + 1;
    band.particlesAfter = 0;
    band.draws = 0;
    band.counts = PlaneStepCounts();
  }
}

template <class MoveBand>
std::uint64_t PlaneStepper::inBands(const PlaneStepInput& in, int bands, PlaneStepCounts& counts,
                                    MoveBand&& moveBand, bool needsDrawsBefore) {
  bands = bandsStarted(bands);
  if (bands == 1) {
    engine_->decide(in);
    return moveBand(in, 0, counts);
  }
  // Band b holds rows [rows * b / bands, rows * (b + 1) / bands), two or
  // more. Each decides its rows and the rows just outside them, which is
  // all that reads another band's planes, counts the particles it will
  // hold, and says so; it then moves (overwriting its rows) once both
  // neighbours have said so, and, with the LCG, every band before it, whose
  // particles its first draw is jumped over.
  setBands(in, bands);
  BandThreads& threads = *bandThreads_;
  const PlaneKernel* engine = engine_;
  const auto work = [&](std::size_t b) {
    Band& own = bands_[b];
    const std::uint64_t round = threads.round();
    const std::uint64_t particles = engine->decide(own.rows);
    engine->decide(own.above);
    engine->decide(own.below);
    own.particlesAfter =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(particles) + netArrivals(own.rows));
    threads.signal(b).publish(round);
    const std::size_t count = bands_.size();
    threads.signal((b + 1) % count).waitFor(round);
    threads.signal((b + count - 1) % count).waitFor(round);
    std::uint64_t before = 0;
    if (needsDrawsBefore) {
      for (std::size_t k = 0; k < b; ++k) {
        threads.signal(k).waitFor(round);
        before += bands_[k].particlesAfter;
      }
    }
    own.counts = PlaneStepCounts();
    own.draws = moveBand(own.rows, before, own.counts);
  };
  threads.run(work);
  std::uint64_t total = 0;
  for (const Band& band : bands_) {
    total += band.draws;
    addCounts(band.counts, counts);
  }
  return total;
}

void PlaneStepper::stepLanes(const PlaneShape& shape, int laneBits, std::uint64_t* planes,
                             RandomSource* generators, const DrawClasses* classes,
                             MoveTally* departures, std::uint64_t* draws) {
  const PlaneStepInput in = inputFor(shape, planes, planes, laneBits);
  const std::size_t lanes = setLanes(classes, in.lanes);
  std::uint32_t states[maxLanes] = {};
  for (std::size_t t = 0; t < lanes; ++t) states[t] = generators[t].state();
  std::uint64_t taken[maxLanes] = {};
  engine_->decide(in);
  engine_->moveLanesByLcg(in, states, thresholds_, laneCounts_.data(), taken);
  for (std::size_t t = 0; t < lanes; ++t) {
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
  for (std::size_t t = 0; t < lanes; ++t)
    setRowKeys(generators[t], phase, shape.rows, static_cast<int>(t));
  std::uint64_t taken[maxLanes] = {};
  engine_->decide(in);
  engine_->moveLanesByCounter(in, rowKeys_.data(), thresholds_, laneCounts_.data(), taken);
  for (std::size_t t = 0; t < lanes; ++t) {
    draws[t] += taken[t];
    tallyDepartures(laneCounts_[t], departures[t]);
  }
}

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
