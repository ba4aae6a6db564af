// The portable engine, the choice between the engines and the step that
// both share: draws are taken in blocks of 64, from sixteen generator lanes.

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "model/bit_planes.h"
#include "model/plane_step.h"

#if defined(NELVAR_FAST_PATH) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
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

// A word's bits moved to the set bits of a mask and back, what pdep and
// pext do, by the mask-split method: six rounds of moves by 1, 2, 4, ...
// 32 places, whose masks are computed once per mask and serve every word.
class MaskSplit {
 public:
  explicit MaskSplit(std::uint64_t mask) : mask_(mask) {
    std::uint64_t m = mask;
    // Each bit of m moves right by the number of clear bits below it.
    std::uint64_t clearBelow = ~m << 1;
    for (int i = 0; i < 6; ++i) {
      std::uint64_t odd = clearBelow ^ (clearBelow << 1);
      odd ^= odd << 2;
      odd ^= odd << 4;
      odd ^= odd << 8;
      odd ^= odd << 16;
      odd ^= odd << 32;
      moves_[i] = odd & m;
      m = (m ^ moves_[i]) | (moves_[i] >> (1 << i));
      clearBelow &= ~odd;
    }
  }

  // The bits of x under the mask, packed from bit 0 in order.
  std::uint64_t gather(std::uint64_t x) const {
    x &= mask_;
    for (int i = 0; i < 6; ++i) {
      const std::uint64_t moving = x & moves_[i];
      x = (x ^ moving) | (moving >> (1 << i));
    }
    return x;
  }

  // The low bits of x spread onto the mask's set bits in order.
  std::uint64_t scatter(std::uint64_t x) const {
    for (int i = 5; i >= 0; --i) {
      const std::uint64_t moved = x << (1 << i);
      x = (x & ~moves_[i]) | (moved & moves_[i]);
    }
    return x & mask_;
  }

 private:
  std::uint64_t mask_ = 0;
  std::uint64_t moves_[6] = {};
};

std::uint64_t shiftedRight(std::uint64_t x, int n) { return n >= 64 ? 0 : x >> n; }

#if defined(__SSE2__)
// The low halves of the 32-bit products of each lane, which SSE2 has no
// one instruction for: lanes 0 and 2, then 1 and 3, interleaved back.
__m128i multipliedLow(__m128i a, __m128i multiplier) {
  const __m128i even = _mm_mul_epu32(a, multiplier);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(multiplier, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Bit m of the result: whether 16-bit lane m of r01 (m < 8) or of r23 is
// above `below`.
std::uint64_t lanesAbove(__m128i r01, __m128i r23, std::int16_t below) {
  const __m128i threshold = _mm_set1_epi16(below);
  const __m128i above =
      _mm_packs_epi16(_mm_cmpgt_epi16(r01, threshold), _mm_cmpgt_epi16(r23, threshold));
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(above))};
}
#endif

constexpr int generatorLanes = 16;

// Draws in blocks of 64 from 16 generator lanes that each jump 16 draws
// ahead (four SSE2 vectors where x86-64 has them), kept as bit planes: bit k
// of the four words is the low and high bit of draw k's direction class for
// species A, then for B. A word's particles take their draws in order with
// one gather of their species and two scatters, as the fast engine does with
// pext and pdep. Its shape is the fast engine's FastDrawer on purpose: each
// engine is compiled for its own instruction set, so they share only the
// static helpers of word_bits.h and plane_step.h.
class PortableDrawer {
 public:
  PortableDrawer() = default;
  PortableDrawer(std::uint32_t state, const std::uint32_t (&firstOfClass)[2][3]) {
    start(state, firstOfClass);
  }

  void start(std::uint32_t state, const std::uint32_t (&firstOfClass)[2][3]) {
    for (std::uint64_t& bits : stream_) bits = 0;
    have_ = 0;
    taken_ = 0;
    for (std::uint32_t& lane : lane_) {
      state = advancedState(state);
      lane = state;
    }
    // r >= first as r > first - 1; thresholds are 0 to 32768.
    for (int s = 0; s < 2; ++s) {
      for (int k = 0; k < 3; ++k)
        belowFirst_[3 * s + k] =
            static_cast<std::int16_t>(static_cast<int>(firstOfClass[s][k]) - 1);
    }
  }

  void draw(std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
    if (occupied == 0) return;
    const int count = setBitCount(occupied);
    std::uint64_t bits[4];
    take(count, bits);
    // Splitting the mask costs as much as walking a dozen particles.
    if (count <= walkedParticles) {
      walk(bits, occupied, holdsB, lo, hi);
      return;
    }
    const MaskSplit split(occupied);
    const std::uint64_t b = split.gather(holdsB);
    lo = split.scatter((bits[0] & ~b) | (bits[2] & b));
    hi = split.scatter((bits[1] & ~b) | (bits[3] & b));
  }

  std::uint64_t taken() const { return taken_; }

 private:
  static constexpr int walkedParticles = 8;

  // Each particle in turn, j-th of the word, takes draw j for its species.
  static void walk(const std::uint64_t (&bits)[4], std::uint64_t occupied, std::uint64_t holdsB,
                   std::uint64_t& lo, std::uint64_t& hi) {
    std::uint64_t lowBits = 0;
    std::uint64_t highBits = 0;
    for (int j = 0; occupied != 0; occupied &= occupied - 1, ++j) {
      const int site = lowestSetBit(occupied);
      const std::uint64_t b = 0 - ((holdsB >> site) & 1u);
      lowBits |= ((((bits[0] & ~b) | (bits[2] & b)) >> j) & 1u) << site;
      highBits |= ((((bits[1] & ~b) | (bits[3] & b)) >> j) & 1u) << site;
    }
    lo = lowBits;
    hi = highBits;
  }

  // The next `count` draws, 1 to 64, in the low bits of `bits`.
  void take(int count, std::uint64_t (&bits)[4]) {
    taken_ += static_cast<std::uint64_t>(count);
    if (have_ >= count) {
      for (int t = 0; t < 4; ++t) {
        bits[t] = stream_[t];
        stream_[t] = shiftedRight(stream_[t], count);
      }
      have_ -= count;
      return;
    }
    std::uint64_t fresh[4];
    refill(fresh);
    const int rest = count - have_;
    for (int t = 0; t < 4; ++t) {
      bits[t] = stream_[t] | (fresh[t] << have_);
      stream_[t] = shiftedRight(fresh[t], rest);
    }
    have_ = 64 - rest;
  }

  // The next 64 draws' classes, the number of thresholds each reaches.
  void refill(std::uint64_t (&fresh)[4]) {
    std::uint64_t reached[6] = {};
    for (int block = 0; block < 4; ++block) thresholdsReached(reached, 16 * block);
    classesOfReached(reached, fresh);
  }

  // Sets bit `at + k` of reached[t] when lane k's draw reaches threshold t,
  // and steps every lane on.
  void thresholdsReached(std::uint64_t (&reached)[6], int at) {
    constexpr GeneratorJump laneJump = jumpOver(generatorLanes);
#if defined(__SSE2__)
    // Lane 4q + l of the block is lane l of vector q, so that the two packs
    // put it at bit 4q + l of the byte mask.
    const __m128i low15 = _mm_set1_epi32(static_cast<int>(largestDraw));
    const __m128i multiplier = _mm_set1_epi32(static_cast<int>(laneJump.multiplier));
    const __m128i increment = _mm_set1_epi32(static_cast<int>(laneJump.increment));
    __m128i r[4];
    for (int q = 0; q < 4; ++q) {
      std::uint32_t* const lanesAt = lane_ + std::ptrdiff_t{4} * q;
      const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanesAt));
      r[q] = _mm_and_si128(_mm_srli_epi32(lanes, drawShift), low15);
      const __m128i stepped = _mm_add_epi32(multipliedLow(lanes, multiplier), increment);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanesAt), stepped);
    }
    const __m128i r01 = _mm_packs_epi32(r[0], r[1]);
    const __m128i r23 = _mm_packs_epi32(r[2], r[3]);
    for (int t = 0; t < 6; ++t) reached[t] |= lanesAbove(r01, r23, belowFirst_[t]) << at;
#else
    for (int k = 0; k < generatorLanes; ++k) {
      const auto r = static_cast<int>(drawFromState(lane_[k]));
      lane_[k] = laneJump.apply(lane_[k]);
      for (int t = 0; t < 6; ++t) reached[t] |= std::uint64_t{r > belowFirst_[t]} << (at + k);
    }
#endif
  }

  std::uint32_t lane_[generatorLanes] = {};
  std::uint64_t stream_[4] = {};
  std::uint64_t taken_ = 0;
  std::int16_t belowFirst_[6] = {};
  int have_ = 0;
};

// The counter generator's draws, computed where the particles are: one
// hash per pair of columns with a particle, then each particle's class.
class PortableCounterDrawer {
 public:
  PortableCounterDrawer() = default;
  PortableCounterDrawer(const std::uint32_t* rowKeys, int words,
                        const std::uint32_t (&firstOfClass)[2][3]) {
    start(rowKeys, words, firstOfClass, 0);
  }

  // A torus whose column 0 is at bit `offset` of one-word rows.
  void start(const std::uint32_t* rowKeys, int words, const std::uint32_t (&firstOfClass)[2][3],
             int offset) {
    rowKeys_ = rowKeys;
    words_ = words;
    offset_ = offset;
    row_ = 0;
    word_ = 0;
    taken_ = 0;
    for (int s = 0; s < 2; ++s) {
      for (int k = 0; k < 3; ++k)
        belowFirst_[3 * s + k] =
            static_cast<std::int16_t>(static_cast<int>(firstOfClass[s][k]) - 1);
    }
  }

  void draw(std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
    std::uint64_t ownLo = 0;
    std::uint64_t ownHi = 0;
    drawOwn(occupied >> offset_, holdsB >> offset_, ownLo, ownHi);
    lo |= ownLo << offset_;
    hi |= ownHi << offset_;
  }

  std::uint64_t taken() const { return taken_; }

 private:
  // The draws of the torus's own columns, from bit 0.
  void drawOwn(std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
    const auto keyIndex = 2 * static_cast<std::size_t>(row_);
    const CounterKeys keys{rowKeys_[keyIndex], rowKeys_[keyIndex + 1]};
    const auto firstPair = static_cast<std::uint32_t>(32 * word_);
    taken_ += static_cast<std::uint64_t>(setBitCount(occupied));
#if defined(__SSE2__)
    drawWord(keys, firstPair, occupied, holdsB, lo, hi);
#else
    drawParticles(keys, firstPair, occupied, holdsB, lo, hi);
#endif
    if (++word_ == words_) {
      word_ = 0;
      ++row_;
    }
  }

#if defined(__SSE2__)
  // Each column's draw, sixteen at a time as the two halves of eight pairs'
  // hashes, where the sixteen hold a particle.
  void drawWord(CounterKeys keys, std::uint32_t firstPair, std::uint64_t occupied,
                std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) const {
    std::uint64_t reached[6] = {};
    const __m128i firstKey = _mm_set1_epi32(static_cast<int>(keys.first + firstPair));
    const __m128i secondKey = _mm_set1_epi32(static_cast<int>(keys.second));
    for (int group = 0; group < 4; ++group) {
      if (((occupied >> (16 * group)) & 0xFFFFu) == 0) continue;
      const int p = 8 * group;
      const __m128i r01 =
          pairHashes(_mm_add_epi32(firstKey, _mm_setr_epi32(p, p + 1, p + 2, p + 3)), secondKey);
      const __m128i r23 = pairHashes(
          _mm_add_epi32(firstKey, _mm_setr_epi32(p + 4, p + 5, p + 6, p + 7)), secondKey);
      for (int t = 0; t < 6; ++t)
        reached[t] |= lanesAbove(r01, r23, belowFirst_[t]) << (16 * group);
    }
    std::uint64_t classes[4];
    classesOfReached(reached, classes);
    lo = ((classes[0] & ~holdsB) | (classes[2] & holdsB)) & occupied;
    hi = ((classes[1] & ~holdsB) | (classes[3] & holdsB)) & occupied;
  }
#else
  // The draws of the pairs with a particle only.
  void drawParticles(CounterKeys keys, std::uint32_t firstPair, std::uint64_t occupied,
                     std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) const {
    for (std::uint64_t pairs = (occupied | (occupied >> 1)) & 0x5555555555555555u; pairs != 0;
         pairs &= pairs - 1) {
      const int bit = lowestSetBit(pairs);
      const std::uint32_t hash =
          counterPairHash(keys, firstPair + static_cast<std::uint32_t>(bit >> 1));
      for (int half = 0; half < 2; ++half) {
        const int site = bit + half;
        if (((occupied >> site) & 1u) == 0) continue;
        const std::uint32_t r = (hash >> (16 * half)) & counterDrawMask;
        const int drawn = static_cast<int>(r);
        const std::int16_t* below = belowFirst_ + 3 * ((holdsB >> site) & 1u);
        const std::uint32_t drawnClass = std::uint32_t{drawn > below[0]} +
                                         std::uint32_t{drawn > below[1]} +
                                         std::uint32_t{drawn > below[2]};
        lo |= std::uint64_t{drawnClass & 1u} << site;
        hi |= std::uint64_t{drawnClass >> 1} << site;
      }
    }
  }
#endif

#if defined(__SSE2__)
  // The counter generator's hash of each lane's pair, both draws masked.
  static __m128i pairHashes(__m128i x, __m128i secondKey) {
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 16));
    x = multipliedLow(x, _mm_set1_epi32(static_cast<int>(counterFirstMultiplier)));
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 15));
    x = _mm_xor_si128(x, secondKey);
    x = multipliedLow(x, _mm_set1_epi32(static_cast<int>(counterSecondMultiplier)));
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 16));
    return _mm_and_si128(
        x, _mm_set1_epi32(static_cast<int>(counterDrawMask | (counterDrawMask << 16))));
  }
#endif

  const std::uint32_t* rowKeys_ = nullptr;
  int words_ = 1;
  int offset_ = 0;
  // r >= first as r > first - 1; thresholds are 0 to 32768.
  std::int16_t belowFirst_[6] = {};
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
thread_local std::vector<PlaneStepCounts> laneCounts;
thread_local PortableDrawer portableLaneDrawers[maxLanes];
thread_local PortableCounterDrawer portableCounterLaneDrawers[maxLanes];

// The thresholds of each lane, side by side as the engines read them.
struct LaneThresholds {
  std::uint32_t firstOfClass[maxLanes][2][3] = {};

  void set(const DrawClasses* classes, int lanes) {
    for (int t = 0; t < lanes; ++t) {
      for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < 3; ++k) firstOfClass[t][s][k] = classes[t].firstOfClass[s][k];
      }
    }
  }
};

// Kept per thread, as clearing them for every step would cost more than it.
thread_local LaneThresholds laneThresholds;

// The lanes' counts, cleared, for a step of `lanes` tori.
PlaneStepCounts* clearedLaneCounts(int lanes) {
  laneCounts.assign(static_cast<std::size_t>(lanes), PlaneStepCounts());
  return laneCounts.data();
}

// `laneBits` columns per torus: the shape's own for one torus.
PlaneStepInput stepInput(const PlaneShape& shape, const std::uint64_t* from, std::uint64_t* to,
                         int laneBits) {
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
  const PlaneStepInput in = stepInput(shape, from, to, shape.lastBits);
  PlaneStepCounts counts;
  std::uint64_t draws = 0;
#if defined(NELVAR_FAST_PATH)
  if (useFast(engine)) {
    draws = stepPlanesFast(in, generator.state(), classes.firstOfClass, counts);
  } else
#endif
  {
    PortableDrawer drawer(generator.state(), classes.firstOfClass);
    PlaneStep<PortableDrawer>::run(in, drawer, &counts);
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
  const PlaneStepInput in = stepInput(shape, from, to, shape.lastBits);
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
    PlaneStep<PortableCounterDrawer>::run(in, drawer, &counts);
    draws = drawer.taken();
  }
  static_cast<void>(engine);
  tallyDepartures(counts, departures);
  return draws;
}

void stepLanes(const PlaneShape& shape, int laneBits, std::uint64_t* planes,
               RandomSource* generators, const DrawClasses* classes, MoveTally* departures,
               std::uint64_t* draws, PlaneEngine engine) {
  const PlaneStepInput in = stepInput(shape, planes, planes, laneBits);
  LaneThresholds& thresholds = laneThresholds;
  thresholds.set(classes, in.lanes);
  PlaneStepCounts* counts = clearedLaneCounts(in.lanes);
  std::uint64_t taken[maxLanes] = {};
#if defined(NELVAR_FAST_PATH)
  if (useFast(engine)) {
    std::uint32_t states[maxLanes] = {};
    for (int t = 0; t < in.lanes; ++t) states[t] = generators[t].state();
    stepLanesFast(in, states, thresholds.firstOfClass, counts, taken);
  } else
#endif
  {
    PortableDrawer* drawers = portableLaneDrawers;
    for (int t = 0; t < in.lanes; ++t)
      drawers[t].start(generators[t].state(), thresholds.firstOfClass[t]);
    LaneDrawers<PortableDrawer> drawer(drawers, in.lanes, in.laneBits);
    PlaneStep<LaneDrawers<PortableDrawer>>::run(in, drawer, counts);
    for (int t = 0; t < in.lanes; ++t) taken[t] = drawers[t].taken();
  }
  static_cast<void>(engine);
  for (int t = 0; t < in.lanes; ++t) {
    generators[t].skip(taken[t]);
    draws[t] += taken[t];
    tallyDepartures(counts[t], departures[t]);
  }
}

void stepLanesByCounter(const PlaneShape& shape, int laneBits, std::uint64_t* planes,
                        const CounterGenerator* generators, std::uint64_t phase,
                        const DrawClasses* classes, MoveTally* departures, std::uint64_t* draws,
                        PlaneEngine engine) {
  const PlaneStepInput in = stepInput(shape, planes, planes, laneBits);
  LaneThresholds& thresholds = laneThresholds;
  thresholds.set(classes, in.lanes);
  PlaneStepCounts* counts = clearedLaneCounts(in.lanes);
  const auto rows = static_cast<std::size_t>(shape.rows);
  counterRowKeys.resize(2 * rows * static_cast<std::size_t>(in.lanes));
  for (int t = 0; t < in.lanes; ++t) {
    const std::uint64_t phaseKey = generators[t].phaseKey(phase);
    std::uint32_t* keys = counterRowKeys.data() + 2 * rows * static_cast<std::size_t>(t);
    for (std::size_t i = 0; i < rows; ++i) {
      const CounterKeys row = CounterGenerator::rowKeysOf(phaseKey, static_cast<std::uint32_t>(i));
      keys[2 * i] = row.first;
      keys[2 * i + 1] = row.second;
    }
  }
  std::uint64_t taken[maxLanes] = {};
#if defined(NELVAR_FAST_PATH)
  if (useFast(engine)) {
    stepLanesFastCounter(in, counterRowKeys.data(), thresholds.firstOfClass, counts, taken);
  } else
#endif
  {
    PortableCounterDrawer* drawers = portableCounterLaneDrawers;
    for (int t = 0; t < in.lanes; ++t) {
      drawers[t].start(counterRowKeys.data() + 2 * rows * static_cast<std::size_t>(t), 1,
                       thresholds.firstOfClass[t], t * laneBits);
    }
    LaneDrawers<PortableCounterDrawer> drawer(drawers, in.lanes, in.laneBits);
    PlaneStep<LaneDrawers<PortableCounterDrawer>>::run(in, drawer, counts);
    for (int t = 0; t < in.lanes; ++t) taken[t] = drawers[t].taken();
  }
  static_cast<void>(engine);
  for (int t = 0; t < in.lanes; ++t) {
    draws[t] += taken[t];
    tallyDepartures(counts[t], departures[t]);
  }
}
