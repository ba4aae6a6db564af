// The portable engine, the choice between the engines and the step that
// both share: draws are taken in blocks, eight generator lanes at a time.

#include <cstdlib>
#include <vector>

#include "model/bit_planes.h"
#include "model/plane_step.h"

#if defined(NELVAR_FAST_PATH) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif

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

constexpr int lanes = 8;
constexpr int blockDraws = 64;

// Draws in blocks of 64 from eight lanes that each jump eight draws ahead,
// so that the multiplications do not wait on each other. Each draw is kept
// as its direction class for both species, A in bits 0-1 and B in bits 2-3,
// and at least a word's worth is always at hand.
class PortableDrawer {
 public:
  PortableDrawer(std::uint32_t state, const std::uint32_t (&firstOfClass)[2][3]) {
    for (auto& lane : lane_) {
      state = advancedState(state);
      lane = state;
    }
    for (int s = 0; s < 2; ++s) {
      for (int k = 0; k < 3; ++k) first_[s][k] = firstOfClass[s][k];
    }
    refill();
  }

  void draw(std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
    if (end_ - next_ < blockDraws) refill();
    const std::uint8_t* code = classes_ + next_;
    int taken = 0;
    for (; occupied != 0; occupied &= occupied - 1) {
      const int bit = lowestSetBit(occupied);
      const unsigned drawnClass = (unsigned{code[taken++]} >> (((holdsB >> bit) & 1u) << 1)) & 3u;
      lo |= std::uint64_t{drawnClass & 1u} << bit;
      hi |= std::uint64_t{drawnClass >> 1} << bit;
    }
    next_ += taken;
  }

  std::uint64_t taken() const { return generated_ - static_cast<std::uint64_t>(end_ - next_); }

 private:
  // Moves the draws still at hand to the front and appends 64 more.
  void refill() {
    const int kept = end_ - next_;
    for (int k = 0; k < kept; ++k) classes_[k] = classes_[next_ + k];
    next_ = 0;
    end_ = kept + blockDraws;
    generated_ += blockDraws;
    constexpr GeneratorJump laneJump = jumpOver(lanes);
    std::uint8_t* out = classes_ + kept;
    for (int q = 0; q < blockDraws / lanes; ++q) {
      for (int l = 0; l < lanes; ++l) {
        const std::uint32_t r = drawFromState(lane_[l]);
        const std::uint32_t classA = std::uint32_t{r >= first_[0][0]} +
                                     std::uint32_t{r >= first_[0][1]} +
                                     std::uint32_t{r >= first_[0][2]};
        const std::uint32_t classB = std::uint32_t{r >= first_[1][0]} +
                                     std::uint32_t{r >= first_[1][1]} +
                                     std::uint32_t{r >= first_[1][2]};
        out[q * lanes + l] = static_cast<std::uint8_t>(classA | (classB << 2));
        lane_[l] = laneJump.apply(lane_[l]);
      }
    }
  }

  std::uint32_t lane_[lanes] = {};
  std::uint32_t first_[2][3] = {};
  std::uint8_t classes_[2 * blockDraws] = {};
  int next_ = 0;
  int end_ = 0;
  std::uint64_t generated_ = 0;
};

// The counter generator's draws, computed where the particles are: one
// hash per pair of columns with a particle, then each particle's class.
class PortableCounterDrawer {
 public:
  PortableCounterDrawer(const std::uint32_t* rowKeys, int words,
                        const std::uint32_t (&firstOfClass)[2][3])
      : rowKeys_(rowKeys), words_(words) {
    for (int s = 0; s < 2; ++s) {
      for (int k = 0; k < 3; ++k) first_[s][k] = firstOfClass[s][k];
    }
  }

  void draw(std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
    const CounterKeys keys{rowKeys_[2 * row_], rowKeys_[2 * row_ + 1]};
    const auto firstPair = static_cast<std::uint32_t>(32 * word_);
    taken_ += static_cast<std::uint64_t>(setBitCount(occupied));
    for (std::uint64_t pairs = (occupied | (occupied >> 1)) & 0x5555555555555555u; pairs != 0;
         pairs &= pairs - 1) {
      const int bit = lowestSetBit(pairs);
      const std::uint32_t hash =
          counterPairHash(keys, firstPair + static_cast<std::uint32_t>(bit >> 1));
      for (int half = 0; half < 2; ++half) {
        const int site = bit + half;
        if (((occupied >> site) & 1u) == 0) continue;
        const std::uint32_t r = (hash >> (16 * half)) & counterDrawMask;
        const std::uint32_t* first = first_[(holdsB >> site) & 1u];
        const std::uint32_t drawnClass = std::uint32_t{r >= first[0]} +
                                         std::uint32_t{r >= first[1]} +
                                         std::uint32_t{r >= first[2]};
        lo |= std::uint64_t{drawnClass & 1u} << site;
        hi |= std::uint64_t{drawnClass >> 1} << site;
      }
    }
    if (++word_ == words_) {
      word_ = 0;
      ++row_;
    }
  }

  std::uint64_t taken() const { return taken_; }

 private:
  const std::uint32_t* rowKeys_ = nullptr;
  int words_ = 1;
  std::uint32_t first_[2][3] = {};
  int row_ = 0;
  int word_ = 0;
  std::uint64_t taken_ = 0;
};

bool processorSuitsFastPath() {
#if defined(NELVAR_FAST_PATH) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi2")) return false;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool amd = ebx == 0x68747541u && edx == 0x69746e65u && ecx == 0x444d4163u;  // AuthenticAMD
  if (!amd) return true;
  // Before family 25 (Zen 3) AMD runs pdep and pext in microcode, dozens of
  // cycles each: the portable engine is faster there.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const unsigned baseFamily = (eax >> 8) & 0xFu;
  const unsigned family = baseFamily == 0xFu ? baseFamily + ((eax >> 20) & 0xFFu) : baseFamily;
  return family >= 25;
#else
  return false;
#endif
}

bool portableForced() {
  const char* value = std::getenv("NELVAR_PORTABLE");
  return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

// Every entry that is read is written first in the same step.
thread_local std::vector<std::uint64_t> acceptScratch;
thread_local std::vector<std::uint32_t> counterRowKeys;

PlaneStepInput stepInput(const PlaneShape& shape, const std::uint64_t* from, std::uint64_t* to) {
  acceptScratch.resize(static_cast<std::size_t>(shape.rows) * 2 *
                       static_cast<std::size_t>(shape.words));
  PlaneStepInput in;
  in.rows = shape.rows;
  in.words = shape.words;
  in.lastBits = shape.lastBits;
  in.lastMask = shape.lastMask;
  in.from = from;
  in.to = to;
  in.scratch = acceptScratch.data();
  return in;
}

void tallyDepartures(const PlaneStepCounts& counts, MoveTally& departures) {
  departures.reset();
  for (Direction d = 0; d < 4; ++d) {
    departures.add(speciesA, d, static_cast<std::int32_t>(counts.leaving[d] - counts.leavingB[d]));
    departures.add(speciesB, d, static_cast<std::int32_t>(counts.leavingB[d]));
  }
}

#if defined(NELVAR_FAST_PATH)
bool useFast(PlaneEngine engine) {
  return engine == PlaneEngine::fast && planeEngineAvailable(engine);
}
#endif

}  // namespace

bool planeEngineAvailable(PlaneEngine engine) {
  static const bool fastAvailable = processorSuitsFastPath();
  return engine == PlaneEngine::portable || fastAvailable;
}

PlaneEngine chosenPlaneEngine() {
  static const PlaneEngine chosen = !portableForced() && planeEngineAvailable(PlaneEngine::fast)
                                        ? PlaneEngine::fast
                                        : PlaneEngine::portable;
  return chosen;
}

std::uint64_t stepPlanes(const PlaneShape& shape, const std::uint64_t* from, std::uint64_t* to,
                         RandomSource& generator, const DrawClasses& classes, MoveTally& departures,
                         PlaneEngine engine) {
  const PlaneStepInput in = stepInput(shape, from, to);
  PlaneStepCounts counts;
  std::uint64_t draws = 0;
#if defined(NELVAR_FAST_PATH)
  if (useFast(engine)) {
    draws = stepPlanesFast(in, generator.state(), classes.firstOfClass, counts);
  } else
#endif
  {
    PortableDrawer drawer(generator.state(), classes.firstOfClass);
    PlaneStep<PortableDrawer>::run(in, drawer, counts);
    draws = drawer.taken();
  }
  static_cast<void>(engine);  // a build without the fast engine has no choice to make
  generator.skip(draws);
  tallyDepartures(counts, departures);
  return draws;
}

std::uint64_t stepPlanesByCounter(const PlaneShape& shape, const std::uint64_t* from,
                                  std::uint64_t* to, const CounterGenerator& generator,
                                  std::uint64_t phase, const DrawClasses& classes,
                                  MoveTally& departures, PlaneEngine engine) {
  const PlaneStepInput in = stepInput(shape, from, to);
  counterRowKeys.resize(2 * static_cast<std::size_t>(shape.rows));
  const std::uint64_t phaseKey = generator.phaseKey(phase);
  for (int i = 0; i < shape.rows; ++i) {
    const CounterKeys keys = CounterGenerator::rowKeysOf(phaseKey, static_cast<std::uint32_t>(i));
    counterRowKeys[2 * static_cast<std::size_t>(i)] = keys.first;
    counterRowKeys[2 * static_cast<std::size_t>(i) + 1] = keys.second;
  }
  PlaneStepCounts counts;
  std::uint64_t draws = 0;
#if defined(NELVAR_FAST_PATH)
  if (useFast(engine)) {
    draws = stepPlanesFastCounter(in, counterRowKeys.data(), classes.firstOfClass, counts);
  } else
#endif
  {
    PortableCounterDrawer drawer(counterRowKeys.data(), shape.words, classes.firstOfClass);
    PlaneStep<PortableCounterDrawer>::run(in, drawer, counts);
    draws = drawer.taken();
  }
  static_cast<void>(engine);
  tallyDepartures(counts, departures);
  return draws;
}
