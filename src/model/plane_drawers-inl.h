// The bit-plane step's drawers: each particle's direction class from the
// LCG's jump-ahead lanes or the counter generator's hash, compared with the
// class thresholds as lane masks and deposited onto the row's planes.
// Compiled per target as the kernel is (plane_kernel-inl.h).

// Highway's per-target include guard: toggled for each target's pass.
#if defined(NELVAR_MODEL_PLANE_DRAWERS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef NELVAR_MODEL_PLANE_DRAWERS_INL_H_
#undef NELVAR_MODEL_PLANE_DRAWERS_INL_H_
#else
#define NELVAR_MODEL_PLANE_DRAWERS_INL_H_
#endif

// Definitions in this header are meant: each source that includes it gets
// its own copy per target, inside that target's namespace.
// NOLINTBEGIN(misc-definitions-in-headers)

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <hwy/highway.h>
#include "model/counter_constants.h"
#include "model/plane_bits-inl.h"
#include "model/plane_step.h"
#include "model/random_source.h"

HWY_BEFORE_NAMESPACE();
namespace nelvar_kernel {
namespace HWY_NAMESPACE {
// Unnamed, as the kernel's own: each program's copies stay its own.
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// pdep and pext where the target has BMI2 (Highway's AVX2 and AVX-512
// targets do); mask splitting elsewhere.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
#define NELVAR_KERNEL_BMI2 1
#else
#define NELVAR_KERNEL_BMI2 0
#endif

// A mask of 16-bit lanes as bits, one per lane. AVX2 has no 16-bit
// movemask: Highway packs the lanes to bytes first, where taking each
// lane's two byte bits and keeping every other one costs less.
template <class D16, class M>
HWY_INLINE std::uint64_t laneMaskBits(D16 d16, M mask) {
#if HWY_TARGET == HWY_AVX2
  const hn::Repartition<std::uint8_t, D16> d8;
  const auto bytes = hn::MaskFromVec(hn::BitCast(d8, hn::VecFromMask(d16, mask)));
  std::uint32_t bits = 0;
  hn::StoreMaskBits(d8, bytes, reinterpret_cast<std::uint8_t*>(&bits));
  return _pext_u32(bits, 0x55555555u);
#else
  return maskBits(d16, mask);
#endif
}

// x86 below AVX-512 packs two vectors of 16-bit comparisons to one of
// bytes and takes its bits in one movemask, which Highway 1.0.3 has no op
// for (its narrowing takes one vector). AVX2 packs each 128-bit half on its
// own, so its callers put their draws where the packs leave them in order.
#if HWY_ARCH_X86 && (HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3)
#define NELVAR_KERNEL_PACKS 1

// Two vectors of 32-bit draws, 0 to 32767, as one of 16-bit lanes.
template <class V>
HWY_INLINE auto packedDraws(V first, V second) {
  const hn::Repartition<std::int16_t, hn::DFromV<V>> d16;
#if HWY_TARGET == HWY_AVX2
  return decltype(hn::Zero(d16)){_mm256_packs_epi32(first.raw, second.raw)};
#else
  return decltype(hn::Zero(d16)){_mm_packs_epi32(first.raw, second.raw)};
#endif
}

// The lanes of two vectors of 16-bit lanes above a threshold, as bits.
template <class V>
HWY_INLINE std::uint64_t packedAbove(V first, V second, V below) {
  const hn::DFromV<V> d16;
  const auto a = hn::VecFromMask(d16, hn::Gt(first, below)).raw;
  const auto b = hn::VecFromMask(d16, hn::Gt(second, below)).raw;
#if HWY_TARGET == HWY_AVX2
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(a, b)));
#else
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
#endif
}
#else
#define NELVAR_KERNEL_PACKS 0
#endif

// The classes' two bits for each species from the thresholds each draw
// reaches (reached[3s + k]: threshold k of species s): the count of
// thresholds reached, 0 to 3, as a bit-parallel sum (low bit the xor, high
// bit the majority). Bit k of classes[0] and [1] is the low and high bit of
// draw k's class for species A, of classes[2] and [3] for species B.
HWY_INLINE void classesOfReached(const std::uint64_t (&reached)[6], std::uint64_t (&classes)[4]) {
  for (std::size_t s = 0; s < 2; ++s) {
    const std::uint64_t c0 = reached[3 * s];
    const std::uint64_t c1 = reached[3 * s + 1];
    const std::uint64_t c2 = reached[3 * s + 2];
    classes[2 * s] = c0 ^ c1 ^ c2;
    classes[2 * s + 1] = (c0 & c1) | (c0 & c2) | (c1 & c2);
  }
}

// r >= first as r > first - 1; thresholds are 0 to 32768.
HWY_INLINE void belowFirstOf(const ClassThresholds& firstOfClass, std::int32_t (&below)[6]) {
  for (int s = 0; s < 2; ++s) {
    for (int k = 0; k < 3; ++k)
      below[3 * s + k] = static_cast<std::int32_t>(firstOfClass[s][k]) - 1;
  }
}

#if !NELVAR_KERNEL_BMI2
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
#endif

// Each particle of `occupied`, j-th in column order, takes draw j of
// `bits` (the classes as classesOfReached lays them out) for its species.
HWY_INLINE void deposit(const std::uint64_t (&bits)[4], int count, std::uint64_t occupied,
                        std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
#if NELVAR_KERNEL_BMI2
  static_cast<void>(count);
  const std::uint64_t b = _pext_u64(holdsB, occupied);
  lo = _pdep_u64((bits[0] & ~b) | (bits[2] & b), occupied);
  hi = _pdep_u64((bits[1] & ~b) | (bits[3] & b), occupied);
#else
  // Splitting the mask costs as much as walking a dozen particles.
  if (count <= 8) {
    std::uint64_t lowOut = 0;
    std::uint64_t highOut = 0;
    for (int j = 0; occupied != 0; occupied &= occupied - 1, ++j) {
      const int site = lowestBit(occupied);
      const std::uint64_t b = 0 - ((holdsB >> site) & 1u);
      lowOut |= ((((bits[0] & ~b) | (bits[2] & b)) >> j) & 1u) << site;
      highOut |= ((((bits[1] & ~b) | (bits[3] & b)) >> j) & 1u) << site;
    }
    lo = lowOut;
    hi = highOut;
    return;
  }
  const MaskSplit split(occupied);
  const std::uint64_t b = split.gather(holdsB);
  lo = split.scatter((bits[0] & ~b) | (bits[2] & b));
  hi = split.scatter((bits[1] & ~b) | (bits[3] & b));
#endif
}

// The thresholds in every 16-bit lane, set once for a loop of comparisons
// (g++ sets them again for every comparison otherwise). Built where it is
// used, never copied: the implicit members of a class of vectors do not
// take the target's attributes, which aarch64 needs.
template <class D16>
class ThresholdVectors {
 public:
  HWY_INLINE ThresholdVectors(D16 d16, const std::int32_t (&belowFirst)[6]) {
    for (int t = 0; t < 6; ++t) of[t] = hn::Set(d16, static_cast<std::int16_t>(belowFirst[t]));
  }

  decltype(hn::Zero(D16())) of[6];
};

// The LCG's n-step jumps for draws 1 to 64 of a block, and the block's own.
struct LaneJumps {
  std::uint32_t multiplier[64] = {};
  std::uint32_t increment[64] = {};
};

// The draw of a block that the LCG's lane k holds. AVX2 packs four
// vectors of 32-bit draws to one of byte masks without fixing the order of
// their 128-bit halves, so its lanes hold the draws in the order that
// leaves the masks in draw order: bytes 0-15 of a pack are the low halves
// of its four vectors, four lanes each, bytes 16-31 their high halves.
constexpr int drawOfLane(int k) {
#if HWY_TARGET == HWY_AVX2
  return (k / 32) * 32 + (k % 8) / 4 * 16 + (k % 32) / 8 * 4 + k % 4;
#else
  return k;
#endif
}

constexpr LaneJumps laneJumps() {
  LaneJumps jumps;
  for (int k = 0; k < 64; ++k) {
    const GeneratorJump jump = jumpOver(static_cast<std::uint64_t>(drawOfLane(k)) + 1);
    jumps.multiplier[k] = jump.multiplier;
    jumps.increment[k] = jump.increment;
  }
  return jumps;
}

alignas(64) constexpr LaneJumps firstLanes = laneJumps();
constexpr GeneratorJump blockJump = jumpOver(64);

// The planes of word k once its particles have drawn.
HWY_INLINE void writeWord(std::uint64_t* out, std::size_t words, std::size_t k,
                          std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t lo,
                          std::uint64_t hi) {
  out[k] = lo & ~hi;
  out[words + k] = occupied & ~(lo | hi);
  out[2 * words + k] = lo & hi;
  out[3 * words + k] = hi & ~lo;
  out[4 * words + k] = holdsB;
}

// Words [first, end) of a row drawn one at a time: each word's particles
// in its E plane and its B plane, read from `out`, then its planes written.
template <class Drawer>
HWY_INLINE void drawEachWord(Drawer& drawer, int row, std::uint64_t* out, std::size_t words,
                             std::size_t first, std::size_t end) {
  for (std::size_t k = first; k < end; ++k) {
    const std::uint64_t occupied = out[words + k];
    const std::uint64_t holdsB = out[4 * words + k];
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    drawer.draw(row, k, occupied, holdsB, lo, hi);
    writeWord(out, words, k, occupied, holdsB, lo, hi);
  }
}

// The thresholds each of a group of LCG lanes' draws reaches, lanesPerDraws
// vectors of lanes at a time, as bits from `at`: the one piece of the
// draws each target does its own way.
#if HWY_TARGET == HWY_SCALAR
// One lane: the comparison straight to a bit.
constexpr std::size_t lanesPerDraws = 1;

template <class D, class T>
HWY_INLINE void addReached(D /*d*/, const std::uint32_t* lanes, const T& below, std::size_t at,
                           std::uint64_t (&reached)[6]) {
  const auto r = static_cast<std::int16_t>(drawFromState(lanes[0]));
  for (int t = 0; t < 6; ++t) reached[t] |= std::uint64_t{r > hn::GetLane(below.of[t])} << at;
}
#elif NELVAR_KERNEL_PACKS
// Four vectors of draws packed to two of 16-bit lanes, and each
// threshold's two comparisons to one of bytes (drawOfLane puts the draws
// where AVX2's packs leave them in order).
constexpr std::size_t lanesPerDraws = 4;

template <class D, class T>
HWY_INLINE void addReached(D d, const std::uint32_t* lanes, const T& below, std::size_t at,
                           std::uint64_t (&reached)[6]) {
  const std::size_t n = hn::Lanes(d);
  const auto low15 = hn::Set(d, largestDraw);
  const auto drawOf = [&](std::size_t k) {
    return hn::And(hn::ShiftRight<drawShift>(hn::Load(d, lanes + k)), low15);
  };
  const auto first = packedDraws(drawOf(0), drawOf(n));
  const auto second = packedDraws(drawOf(2 * n), drawOf(3 * n));
  for (int t = 0; t < 6; ++t) reached[t] |= packedAbove(first, second, below.of[t]) << at;
}
#else
// Two vectors of draws narrowed to one of 16-bit lanes, in draw order,
// so that each comparison and mask serves twice the draws.
constexpr std::size_t lanesPerDraws = 2;

template <class D, class T>
HWY_INLINE void addReached(D d, const std::uint32_t* lanes, const T& below, std::size_t at,
                           std::uint64_t (&reached)[6]) {
  const hn::RebindToSigned<D> di;
  const hn::Repartition<std::int16_t, D> d16;
  const hn::Half<decltype(d16)> dHalf;
  const auto low15 = hn::Set(d, largestDraw);
  const auto drawOf = [&](std::size_t k) {
    return hn::BitCast(di, hn::And(hn::ShiftRight<drawShift>(hn::Load(d, lanes + k)), low15));
  };
  const auto low = drawOf(0);
  const auto high = drawOf(hn::Lanes(d));
  const auto r = hn::Combine(d16, hn::DemoteTo(dHalf, high), hn::DemoteTo(dHalf, low));
  for (int t = 0; t < 6; ++t) reached[t] |= laneMaskBits(d16, hn::Gt(r, below.of[t])) << at;
}
#endif

// The LCG's draws in blocks of 64, lane k of the block one jump of k + 1
// from the state before it, kept as class planes; a word's particles take
// the next draws in order.
class LcgDrawer {
 public:
  LcgDrawer() = default;

  void start(std::uint32_t state, const ClassThresholds& firstOfClass) {
    for (std::uint64_t& bits : stream_) bits = 0;
    have_ = 0;
    taken_ = 0;
    belowFirstOf(firstOfClass, belowFirst_);
    const hn::ScalableTag<std::uint32_t> d;
    const auto from = hn::Set(d, state);
    for (std::size_t k = 0; k < 64; k += hn::Lanes(d)) {
      const auto multiplier = hn::Load(d, firstLanes.multiplier + k);
      const auto increment = hn::Load(d, firstLanes.increment + k);
      hn::Store(hn::Add(hn::Mul(from, multiplier), increment), d, lane_ + k);
    }
  }

  void draw(int /*row*/, std::size_t /*word*/, std::uint64_t occupied, std::uint64_t holdsB,
            std::uint64_t& lo, std::uint64_t& hi) {
    if (occupied == 0) return;
    const int count = bitCount(occupied);
    std::uint64_t bits[4];
    take(count, bits);
    deposit(bits, count, occupied, holdsB, lo, hi);
  }

  // The next `count` draws, 1 to 64, in the low bits of `bits` (the bits
  // above them are the draws after).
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

  std::uint64_t taken() const { return taken_; }

 private:
  // The next 64 draws' classes, the number of thresholds each reaches.
  void refill(std::uint64_t (&fresh)[4]) {
    const hn::ScalableTag<std::uint32_t> d;
    const hn::ScalableTag<std::int16_t> d16;
    const ThresholdVectors<decltype(d16)> below(d16, belowFirst_);
    const std::size_t lanes = hn::Lanes(d);
    std::uint64_t reached[6] = {};
    for (std::size_t k = 0; k < 64; k += lanesPerDraws * lanes)
      addReached(d, lane_ + k, below, k, reached);
    const auto multiplier = hn::Set(d, blockJump.multiplier);
    const auto increment = hn::Set(d, blockJump.increment);
    for (std::size_t k = 0; k < 64; k += lanes) {
      const auto state = hn::Load(d, lane_ + k);
      hn::Store(hn::Add(hn::Mul(state, multiplier), increment), d, lane_ + k);
    }
    classesOfReached(reached, fresh);
  }

  HWY_ALIGN std::uint32_t lane_[64] = {};
  std::uint64_t stream_[4] = {};
  std::uint64_t taken_ = 0;
  std::int32_t belowFirst_[6] = {};
  int have_ = 0;
};

// The lanes of a word, each a torus of its own with its own drawer.
template <class Drawer>
struct WordLanes {
  Drawer* drawers = nullptr;
  int count = 1;
  int bits = 1;

  std::uint64_t mask(int t) const { return lowBits(bits) << (t * bits); }
};

// The lanes of a word, each from its own LcgDrawer: their draws are put
// one after the other in lane order, which is the order of the word's
// particles, so that one deposit serves them all.
class LcgLaneDrawers {
 public:
  explicit LcgLaneDrawers(WordLanes<LcgDrawer> lanes) : lanes_(lanes) {}

  void draw(int row, std::size_t word, std::uint64_t occupied, std::uint64_t holdsB,
            std::uint64_t& lo, std::uint64_t& hi) {
    if (lanes_.count == 1) {
      lanes_.drawers[0].draw(row, word, occupied, holdsB, lo, hi);
      return;
    }
    std::uint64_t bits[4] = {};
    int at = 0;
    for (int t = 0; t < lanes_.count; ++t) {
      const int count = bitCount(occupied & lanes_.mask(t));
      if (count == 0) continue;
      std::uint64_t own[4];
      lanes_.drawers[t].take(count, own);
      for (int k = 0; k < 4; ++k) bits[k] |= (own[k] & lowBits(count)) << at;
      at += count;
    }
    if (at != 0) deposit(bits, at, occupied, holdsB, lo, hi);
  }

 private:
  WordLanes<LcgDrawer> lanes_;
};

// The counter generator's draws, computed where the particles are: the
// pair hashes of a word's columns, a vector of pairs at a time, each lane's
// two 15-bit halves compared with the thresholds as 16-bit lanes, which
// puts them in column order.
class CounterDrawer {
 public:
  CounterDrawer() = default;

  // A torus whose column 0 is at bit `offset` of one-word rows of `cols`
  // columns; one torus of full rows has offset 0 and 64 columns a word.
  void start(const std::uint32_t* rowKeys, const ClassThresholds& firstOfClass, int offset,
             int cols) {
    rowKeys_ = rowKeys;
    offset_ = offset;
    pairs_ = static_cast<std::size_t>((cols + 1) / 2);
    taken_ = 0;
    belowFirstOf(firstOfClass, belowFirst_);
  }

  void draw(int row, std::size_t word, std::uint64_t occupied, std::uint64_t holdsB,
            std::uint64_t& lo, std::uint64_t& hi) {
    if (occupied == 0) return;
    taken_ += static_cast<std::uint64_t>(bitCount(occupied));
    const auto keyIndex = 2 * static_cast<std::size_t>(row);
    const std::uint32_t firstKey = rowKeys_[keyIndex] + 32u * static_cast<std::uint32_t>(word);
    std::uint64_t own[2];
    classesOfWord(firstKey, rowKeys_[keyIndex + 1], occupied >> offset_, holdsB >> offset_, own);
    lo = (own[0] << offset_) & occupied;
    hi = (own[1] << offset_) & occupied;
  }

  std::uint64_t taken() const { return taken_; }

 private:
  // Each lane's pair hash, both draws masked.
  template <class D, class V>
  static V pairHashes(D d, V x, std::uint32_t secondKey) {
    x = hn::Xor(x, hn::ShiftRight<16>(x));
    x = hn::Mul(x, hn::Set(d, counterFirstMultiplier));
    x = hn::Xor(x, hn::ShiftRight<15>(x));
    x = hn::Xor(x, hn::Set(d, secondKey));
    x = hn::Mul(x, hn::Set(d, counterSecondMultiplier));
    x = hn::Xor(x, hn::ShiftRight<16>(x));
    return hn::And(x, hn::Set(d, counterDrawMask | (counterDrawMask << 16)));
  }

  // The two class bits of the torus's own columns (from bit 0) where `own`
  // has a particle, each by its species' thresholds (`ownB`). Not inlined: g++ 12 at -O3 inlines it
  // into the middle words of a row with AVX-512 and takes wrong draws there (the tests of every
  // engine against the baseline catch it); clang and -O2 do not.
  HWY_NOINLINE void classesOfWord(std::uint32_t firstKey, std::uint32_t secondKey,
                                  std::uint64_t own, std::uint64_t ownB,
                                  std::uint64_t (&classes)[2]) const {
    const hn::ScalableTag<std::uint32_t> d;
    const std::size_t lanes = hn::Lanes(d);
    std::uint64_t reached[6] = {};
#if HWY_TARGET != HWY_SCALAR
    const hn::Repartition<std::int16_t, decltype(d)> d16;
    const ThresholdVectors<decltype(d16)> below(d16, belowFirst_);
#endif
    std::uint8_t speciesBytes[8] = {};
    std::memcpy(speciesBytes, &ownB, sizeof speciesBytes);  // little-endian, as every target
    std::size_t p = 0;
#if NELVAR_KERNEL_PACKS
    // Two vectors of pairs at a time, their comparisons packed to bytes;
    // on AVX2 the second vector's low half holds the pairs after the
    // first's low half, so that the packs leave the columns in order.
#if HWY_TARGET == HWY_AVX2
    alignas(32) static constexpr std::uint32_t pairOrder[16] = {0, 1, 2, 3, 8,  9,  10, 11,
                                                                4, 5, 6, 7, 12, 13, 14, 15};
#else
    alignas(16) static constexpr std::uint32_t pairOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};
#endif
    for (; p + lanes < pairs_; p += 2 * lanes) {
      const std::uint64_t columns = shiftedRight(own, static_cast<int>(2 * p));
      if ((columns & lowBits(static_cast<int>(4 * lanes))) == 0) continue;
      const auto keys = hn::Set(d, firstKey + static_cast<std::uint32_t>(p));
      const auto first =
          hn::BitCast(d16, pairHashes(d, hn::Add(keys, hn::Load(d, pairOrder)), secondKey));
      const auto second =
          hn::BitCast(d16, pairHashes(d, hn::Add(keys, hn::Load(d, pairOrder + lanes)), secondKey));
      for (int t = 0; t < 6; ++t) reached[t] |= packedAbove(first, second, below.of[t]) << (2 * p);
    }
#endif
    for (; p < pairs_; p += lanes) {
      const std::uint64_t columns = shiftedRight(own, static_cast<int>(2 * p));
      if ((columns & lowBits(static_cast<int>(2 * lanes))) == 0) continue;
      const auto hashes = pairHashes(
          d, hn::Add(hn::Set(d, firstKey + static_cast<std::uint32_t>(p)), hn::Iota(d, 0)),
          secondKey);
#if HWY_TARGET == HWY_SCALAR
      // One lane: its two halves are columns 2p and 2p + 1.
      const hn::RebindToSigned<decltype(d)> di;
      const auto low = hn::BitCast(di, hn::And(hashes, hn::Set(d, counterDrawMask)));
      const auto high = hn::BitCast(di, hn::ShiftRight<16>(hashes));
      for (int t = 0; t < 6; ++t) {
        const auto below = hn::Set(di, belowFirst_[t]);
        const std::uint64_t pair =
            maskBits(di, hn::Gt(low, below)) | (maskBits(di, hn::Gt(high, below)) << 1);
        reached[t] |= pair << (2 * p);
      }
#elif NELVAR_KERNEL_PACKS
      const auto halves = hn::BitCast(d16, hashes);
      for (int t = 0; t < 6; ++t)
        reached[t] |= laneMaskBits(d16, hn::Gt(halves, below.of[t])) << (2 * p);
#else
      // Each draw against its own species' thresholds only: the B sites'
      // mask from their bits, column 2p + i in 16-bit lane i.
      const auto isB = hn::LoadMaskBits(d16, speciesBytes + p / 4);
      const auto halves = hn::BitCast(d16, hashes);
      for (int k = 0; k < 3; ++k) {
        const auto bar = hn::IfThenElse(isB, below.of[3 + k], below.of[k]);
        reached[k] |= laneMaskBits(d16, hn::Gt(halves, bar)) << (2 * p);
      }
#endif
    }
#if HWY_TARGET == HWY_SCALAR || NELVAR_KERNEL_PACKS
    // Both species' classes, each site then taking its own.
    std::uint64_t both[4];
    classesOfReached(reached, both);
    classes[0] = (both[0] & ~ownB) | (both[2] & ownB);
    classes[1] = (both[1] & ~ownB) | (both[3] & ownB);
#else
    classes[0] = reached[0] ^ reached[1] ^ reached[2];
    classes[1] = (reached[0] & reached[1]) | (reached[0] & reached[2]) | (reached[1] & reached[2]);
#endif
  }

  const std::uint32_t* rowKeys_ = nullptr;
  int offset_ = 0;
  std::size_t pairs_ = 32;
  std::int32_t belowFirst_[6] = {};
  std::uint64_t taken_ = 0;
};

// A drawer for each lane of a word, each with its own draws: lane t takes
// the draws of its own particles only.
class CounterLaneDrawers {
 public:
  explicit CounterLaneDrawers(WordLanes<CounterDrawer> lanes) : lanes_(lanes) {}

  void draw(int row, std::size_t word, std::uint64_t occupied, std::uint64_t holdsB,
            std::uint64_t& lo, std::uint64_t& hi) {
    for (int t = 0; t < lanes_.count; ++t) {
      std::uint64_t laneLo = 0;
      std::uint64_t laneHi = 0;
      lanes_.drawers[t].draw(row, word, occupied & lanes_.mask(t), holdsB, laneLo, laneHi);
      lo |= laneLo;
      hi |= laneHi;
    }
  }

 private:
  WordLanes<CounterDrawer> lanes_;
};

#undef NELVAR_KERNEL_BMI2
#undef NELVAR_KERNEL_PACKS

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace nelvar_kernel
HWY_AFTER_NAMESPACE();
// NOLINTEND(misc-definitions-in-headers)

#endif  // the per-target include guard
