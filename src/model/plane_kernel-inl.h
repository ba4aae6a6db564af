// The bit-plane step, written once and compiled by Highway for each
// instruction set: the rule and the tally on 64-bit words, and both
// generators' draws in vectors (the LCG's jump-ahead lanes, the counter
// generator's hash), compared with the class thresholds as lane masks.
// Every target takes the same draws in the same order, so every target
// gives the same bytes.
//
// Included once per target (through hwy/foreach_target.h) or once for the
// static target alone; each copy lives in its own namespace.

// Highway's per-target include guard: toggled for each target's pass.
#if defined(NELVAR_MODEL_PLANE_KERNEL_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef NELVAR_MODEL_PLANE_KERNEL_INL_H_
#undef NELVAR_MODEL_PLANE_KERNEL_INL_H_
#else
#define NELVAR_MODEL_PLANE_KERNEL_INL_H_
#endif

// Definitions in this header are meant: each source that includes it gets
// its own copy per target, inside that target's namespace.
// NOLINTBEGIN(misc-definitions-in-headers)

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include <hwy/highway.h>
#include "model/counter_constants.h"
#include "model/plane_step.h"
#include "model/random_source.h"
#include "model/word_bits.h"

HWY_BEFORE_NAMESPACE();
namespace nelvar_kernel {
namespace HWY_NAMESPACE {
// Unnamed, so that the static target's copy in one program and its copy
// among the dispatched targets in another never meet at link time.
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// pdep and pext where the target has BMI2 (Highway's AVX2 and AVX-512
// targets do); mask splitting elsewhere.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
#define NELVAR_KERNEL_BMI2 1
#else
#define NELVAR_KERNEL_BMI2 0
#endif

// Whether a row's middle words that fill only part of a vector take one
// more vector, masked, rather than going a word at a time: where masked
// stores are instructions of their own (AVX-512); AVX2's are slow on AMD.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
constexpr bool maskedTails = true;
#else
constexpr bool maskedTails = false;
#endif

// The number of set bits: the instruction where the target has one (this
// file is compiled once per target, so the build's own flags do not say).
HWY_INLINE int bitCount(std::uint64_t x) {
#if (HWY_ARCH_X86 && HWY_TARGET <= HWY_SSE4) || HWY_ARCH_ARM || HWY_ARCH_WASM
  return __builtin_popcountll(x);
#else
  return bitParallelCount(x);
#endif
}

HWY_INLINE int lowestBit(std::uint64_t x) { return __builtin_ctzll(x); }

HWY_INLINE std::uint64_t shiftedRight(std::uint64_t x, int n) { return n >= 64 ? 0 : x >> n; }

HWY_INLINE std::uint64_t lowBits(int n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// A lane mask as bits from bit 0, one per lane.
template <class D, class M>
HWY_INLINE std::uint64_t maskBits(D d, M mask) {
  std::uint8_t bytes[8] = {};
  hn::StoreMaskBits(d, mask, bytes);
  std::uint64_t bits = 0;
  std::memcpy(&bits, bytes, sizeof bits);  // every Highway target is little-endian
  return bits & lowBits(static_cast<int>(hn::Lanes(d)));
}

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

// The hop rule and the departures, written once for a word and for a
// vector of words: every path (a row's first and last words, its middle
// words a vector at a time, rows of one word) brings each site's
// neighbours to the site's own bit and asks these. The operators &, |
// and ^ serve both; AndNot(x, y) is ~x & y, Highway's for vectors.
HWY_INLINE std::uint64_t AndNot(std::uint64_t notThis, std::uint64_t x) { return ~notThis & x; }

// Four planes of one site each, by heading.
template <class V>
struct Headings {
  V n, e, s, w;
};

template <class V>
struct Arrivals {
  V accepted;   // empty, and exactly one particle heads in
  V acceptedB;  // of those, the ones whose particle is of species B
};

// `toward` holds, at each site, the particles next to it that head into
// it (from the row after heading S, from the column after heading W, from
// the row before heading N, from the column before heading E); `towardB`
// whether each of them is of species B.
template <class V>
HWY_INLINE Arrivals<V> arrivalsAt(V occupied, const Headings<V>& toward,
                                  const Headings<V>& towardB) {
  const V exactlyOne = AndNot((toward.s & toward.w) | (toward.n & toward.e),
                              toward.s ^ toward.w ^ toward.n ^ toward.e);
  const V accepted = AndNot(occupied, exactlyOne);
  const V incomingB = (toward.s & towardB.s) | (toward.n & towardB.n) | (toward.w & towardB.w) |
                      (toward.e & towardB.e);
  return {accepted, accepted & incomingB};
}

template <class V>
struct Moves {
  Headings<V> left;  // the particles that leave, by heading
  V occupied;        // the sites held once they have moved
  V holdsB;          // of those, the ones of species B
};

// A particle leaves when the site it heads to accepts: `ahead` holds, at
// each site, the acceptance of the site each heading leads to; `arrived`
// the site's own acceptance.
template <class V>
HWY_INLINE Moves<V> movesOf(const Headings<V>& planes, V b, const Headings<V>& ahead,
                            const Arrivals<V>& arrived) {
  const Headings<V> left = {planes.n & ahead.n, planes.e & ahead.e, planes.s & ahead.s,
                            planes.w & ahead.w};
  const V gone = (left.n | left.e) | (left.s | left.w);
  const V occupied = AndNot(gone, (planes.n | planes.e) | (planes.s | planes.w)) | arrived.accepted;
  return {left, occupied, AndNot(gone, b) | arrived.acceptedB};
}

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
    const hn::RebindToSigned<decltype(d)> di;
    const auto low15 = hn::Set(d, largestDraw);
    const auto multiplier = hn::Set(d, blockJump.multiplier);
    const auto increment = hn::Set(d, blockJump.increment);
    std::uint64_t reached[6] = {};
#if HWY_TARGET == HWY_SCALAR
    // One lane: the comparisons straight to bits, without mask stores.
    static_cast<void>(di);
    static_cast<void>(low15);
    static_cast<void>(multiplier);
    static_cast<void>(increment);
    for (std::size_t k = 0; k < 64; ++k) {
      const auto r = static_cast<std::int32_t>(drawFromState(lane_[k]));
      lane_[k] = blockJump.apply(lane_[k]);
      for (int t = 0; t < 6; ++t) reached[t] |= std::uint64_t{r > belowFirst_[t]} << k;
    }
#elif NELVAR_KERNEL_PACKS
    // Four vectors of draws packed to two of 16-bit lanes, and each
    // threshold's two comparisons to one of bytes (drawOfLane puts the
    // draws where AVX2's packs leave them in order).
    static_cast<void>(di);
    const hn::Repartition<std::int16_t, decltype(d)> d16;
    const std::size_t lanes = hn::Lanes(d);
    const ThresholdVectors<decltype(d16)> below(d16, belowFirst_);
    const auto drawOf = [&](std::size_t at) {
      return hn::And(hn::ShiftRight<drawShift>(hn::Load(d, lane_ + at)), low15);
    };
    for (std::size_t k = 0; k < 64; k += 4 * lanes) {
      const auto first = packedDraws(drawOf(k), drawOf(k + lanes));
      const auto second = packedDraws(drawOf(k + 2 * lanes), drawOf(k + 3 * lanes));
      for (int t = 0; t < 6; ++t) reached[t] |= packedAbove(first, second, below.of[t]) << k;
      for (std::size_t v = 0; v < 4 * lanes; v += lanes) {
        const auto state = hn::Load(d, lane_ + k + v);
        hn::Store(hn::Add(hn::Mul(state, multiplier), increment), d, lane_ + k + v);
      }
    }
#else
    // Two vectors of draws narrowed to one of 16-bit lanes, in draw order,
    // so that each comparison and mask serves twice the draws.
    const hn::Repartition<std::int16_t, decltype(d)> d16;
    const hn::Half<decltype(d16)> dHalf;
    const std::size_t lanes = hn::Lanes(d);
    const ThresholdVectors<decltype(d16)> below(d16, belowFirst_);
    for (std::size_t k = 0; k < 64; k += 2 * lanes) {
      const auto first = hn::Load(d, lane_ + k);
      const auto second = hn::Load(d, lane_ + k + lanes);
      const auto low = hn::BitCast(di, hn::And(hn::ShiftRight<drawShift>(first), low15));
      const auto high = hn::BitCast(di, hn::And(hn::ShiftRight<drawShift>(second), low15));
      const auto r = hn::Combine(d16, hn::DemoteTo(dHalf, high), hn::DemoteTo(dHalf, low));
      for (int t = 0; t < 6; ++t) reached[t] |= laneMaskBits(d16, hn::Gt(r, below.of[t])) << k;
      hn::Store(hn::Add(hn::Mul(first, multiplier), increment), d, lane_ + k);
      hn::Store(hn::Add(hn::Mul(second, multiplier), increment), d, lane_ + k + lanes);
    }
#endif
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

// The rule and the tally. Drawer provides draw(row, word, occupied, holdsB,
// lo, hi): for the occupied bits of one word in column order, the next
// draws' direction classes (0 E, 1 N, 2 W, 3 S, as DrawClasses counts them)
// as two bit masks. With several lanes, `counts` holds one entry per lane.
class PlaneStep {
 public:
  static std::uint64_t decide(const PlaneStepInput& input) {
    // A copy that the stores to the planes cannot alias.
    const PlaneStepInput in = input;
    // Rows of one word, the common case, need no carries between words.
    if (in.words == 1) {
      if (in.lanes > 1) return decideAcceptance<true, true, false>(in);
      return banded(in) ? decideAcceptance<true, false, true>(in)
                        : decideAcceptance<true, false, false>(in);
    }
    return banded(in) ? decideAcceptance<false, false, true>(in)
                      : decideAcceptance<false, false, false>(in);
  }

  template <class Drawer>
  static void move(const PlaneStepInput& input, Drawer& drawer, PlaneStepCounts* counts) {
    const PlaneStepInput in = input;
    if (in.words == 1) {
      if (in.lanes > 1) {
        moveAndDraw<true, true, false>(in, drawer, counts);
      } else if (banded(in)) {
        moveAndDraw<true, false, true>(in, drawer, counts);
      } else {
        moveAndDraw<true, false, false>(in, drawer, counts);
      }
    } else if (banded(in)) {
      moveAndDraw<false, false, true>(in, drawer, counts);
    } else {
      moveAndDraw<false, false, false>(in, drawer, counts);
    }
  }

 private:
  // Where a word sits in its row: its carries come from the word beside it
  // or around the torus, so a row's first, middle and last words each get
  // their own code. A row of one word is both first and last.
  template <bool first, bool last, bool severalLanes>
  struct At {};

  // Bit j gets bit j + 1 of the row, around the torus (of each lane).
  template <bool first, bool last, bool severalLanes>
  static std::uint64_t fromNext(At<first, last, severalLanes>, const PlaneStepInput& in,
                                const std::uint64_t* x, std::size_t k) {
    if (severalLanes)
      return ((x[0] >> 1) & ~in.laneLast) | ((x[0] & in.laneFirst) << (in.laneBits - 1));
    if (last) return (x[k] >> 1) | ((x[0] & 1u) << (in.lastBits - 1));
    return (x[k] >> 1) | (x[k + 1] << 63);
  }
  // Bit j gets bit j - 1 of the row, around the torus (of each lane).
  template <bool first, bool last, bool severalLanes>
  static std::uint64_t fromPrevious(At<first, last, severalLanes>, const PlaneStepInput& in,
                                    const std::uint64_t* x, std::size_t k) {
    if (severalLanes)
      return ((x[0] << 1) & in.lastMask & ~in.laneFirst) |
             ((x[0] >> (in.laneBits - 1)) & in.laneFirst);
    const std::uint64_t lastWord = last ? x[k] : x[in.words - 1];
    const std::uint64_t carry = first ? (lastWord >> (in.lastBits - 1)) & 1u : x[k - 1] >> 63;
    const std::uint64_t shifted = (x[k] << 1) | carry;
    return last ? shifted & in.lastMask : shifted;
  }

  template <bool singleWord>
  static std::size_t wordsOf(const PlaneStepInput& in) {
    return singleWord ? 1 : static_cast<std::size_t>(in.words);
  }

  // The rows around row i, and its planes and acceptance.
  struct Rows {
    const std::uint64_t* row;
    const std::uint64_t* next;
    const std::uint64_t* previous;
    const std::uint64_t* accepts;
    const std::uint64_t* nextAccepts;
    const std::uint64_t* previousAccepts;
  };

  // Row i's acceptance: a band's own rows in the shared scratch, the rows
  // just outside it in its own.
  // A band of a torus in several, which keeps the rows beside it to itself
  // and counts its particles; a whole torus pays for neither. A build
  // without threads (WebAssembly without its threads) steps no bands and
  // keeps its code small without them.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  static bool banded(const PlaneStepInput& /*in*/) { return false; }
#else
  static bool banded(const PlaneStepInput& in) { return in.acceptsAbove != nullptr; }
#endif

  template <bool banded>
  HWY_INLINE static std::uint64_t* acceptsOf(const PlaneStepInput& in, int i, std::size_t words) {
    if (banded && i == in.aboveRow) return in.acceptsAbove;
    if (banded && i == in.belowRow) return in.acceptsBelow;
    return in.scratch + static_cast<std::size_t>(i) * 2 * words;
  }

  template <bool banded>
  HWY_INLINE static Rows rowsAround(const PlaneStepInput& in, int i, std::size_t words) {
    const int next = i + 1 == in.rows ? 0 : i + 1;
    const int previous = i == 0 ? in.rows - 1 : i - 1;
    const std::size_t stride = 5 * words;
    const auto at = [&](int r) { return static_cast<std::size_t>(r); };
    return {in.from + at(i) * stride,           in.from + at(next) * stride,
            in.from + at(previous) * stride,    acceptsOf<banded>(in, i, words),
            acceptsOf<banded>(in, next, words), acceptsOf<banded>(in, previous, words)};
  }

  // A site accepts when it is empty and exactly one particle heads into it.
  // Returns the particles of the rows of a band (0 for a whole torus).
  template <bool singleWord, bool severalLanes, bool banded>
  static std::uint64_t decideAcceptance(const PlaneStepInput& in) {
    const std::size_t words = wordsOf<singleWord>(in);
    std::uint64_t particles = 0;
    for (int i = in.firstRow; i < in.endRow; ++i) {
      const Rows r = rowsAround<banded>(in, i, words);
      std::uint64_t* accepts = acceptsOf<banded>(in, i, words);
      const auto decideWord = [&](auto at, std::size_t k) {
        const std::uint64_t* row = r.row;
        const std::uint64_t occupied =
            row[k] | row[words + k] | row[2 * words + k] | row[3 * words + k];
        if (banded) particles += static_cast<std::uint64_t>(bitCount(occupied));
        const Headings<std::uint64_t> toward = {r.previous[k], fromPrevious(at, in, row + words, k),
                                                r.next[2 * words + k],
                                                fromNext(at, in, row + 3 * words, k)};
        const Headings<std::uint64_t> towardB = {
            r.previous[4 * words + k], fromPrevious(at, in, row + 4 * words, k),
            r.next[4 * words + k], fromNext(at, in, row + 4 * words, k)};
        const Arrivals<std::uint64_t> arrived = arrivalsAt(occupied, toward, towardB);
        accepts[k] = arrived.accepted;
        accepts[words + k] = arrived.acceptedB;
      };
      if constexpr (singleWord) {
        decideWord(At<true, true, severalLanes>{}, 0);
      } else {
        decideWord(At<true, false, false>{}, 0);
        std::size_t k = decideMiddleVectors<banded>(r, accepts, words, particles);
        for (; k + 1 < words; ++k) decideWord(At<false, false, false>{}, k);
        decideWord(At<false, true, false>{}, words - 1);
      }
    }
    return particles;
  }

  // decideAcceptance for a row's middle words, a vector of them at a time:
  // their carries come from the words beside them, loaded one word over.
  // Returns the first middle word left for the word-at-a-time code.
  template <bool banded>
  HWY_INLINE static std::size_t decideMiddleVectors(const Rows& r, std::uint64_t* accepts,
                                                    std::size_t words, std::uint64_t& particles) {
    std::size_t k = 1;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<std::uint64_t> d;
    const std::size_t lanes = hn::Lanes(d);
    if (k + lanes >= words) return k;
    const std::uint64_t* row = r.row;
    auto counted = hn::Zero(d);
    const auto decideVector = [&](std::size_t at, auto fresh) {
      const auto here = [&](const std::uint64_t* x) { return hn::LoadU(d, x + at); };
      // Bit j gets bit j + 1 of the row, and bit j - 1.
      const auto fromNextBit = [&](const std::uint64_t* x) {
        return hn::Or(hn::ShiftRight<1>(here(x)), hn::ShiftLeft<63>(hn::LoadU(d, x + at + 1)));
      };
      const auto fromPreviousBit = [&](const std::uint64_t* x) {
        return hn::Or(hn::ShiftLeft<1>(here(x)), hn::ShiftRight<63>(hn::LoadU(d, x + at - 1)));
      };
      const auto occupied = hn::Or(hn::Or(here(row), here(row + words)),
                                   hn::Or(here(row + 2 * words), here(row + 3 * words)));
      using V = std::remove_const_t<decltype(occupied)>;
      const Headings<V> toward = {here(r.previous), fromPreviousBit(row + words),
                                  here(r.next + 2 * words), fromNextBit(row + 3 * words)};
      const Headings<V> towardB = {here(r.previous + 4 * words), fromPreviousBit(row + 4 * words),
                                   here(r.next + 4 * words), fromNextBit(row + 4 * words)};
      const Arrivals<V> arrived = arrivalsAt(occupied, toward, towardB);
      if (banded) counted = hn::Add(counted, laneBitCounts(d, hn::IfThenElseZero(fresh, occupied)));
      hn::StoreU(arrived.accepted, d, accepts + at);
      hn::StoreU(arrived.acceptedB, d, accepts + words + at);
    };
    for (; k + lanes < words; k += lanes) decideVector(k, hn::FirstN(d, lanes));
    // The words after the last whole vector in one more that ends at the
    // last middle word: those it decides again are decided the same, and
    // counted once.
    if (maskedTails && k + 1 < words) {
      const std::size_t tail = words - 1 - lanes;
      decideVector(tail, hn::Not(hn::FirstN(d, k - tail)));
      k = words - 1;
    }
    if (banded) particles += hn::GetLane(hn::SumOfLanes(d, counted));
#else
    static_cast<void>(r);
    static_cast<void>(accepts);
    static_cast<void>(words);
    static_cast<void>(particles);
#endif
    return k;
  }

  // The planes of word k once its particles have drawn.
  HWY_INLINE static void writeWord(std::uint64_t* out, std::size_t words, std::size_t k,
                                   std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t lo,
                                   std::uint64_t hi) {
    out[k] = lo & ~hi;
    out[words + k] = occupied & ~(lo | hi);
    out[2 * words + k] = lo & hi;
    out[3 * words + k] = hi & ~lo;
    out[4 * words + k] = holdsB;
  }

  // A particle leaves when its target accepts; then every particle draws.
  // Row i of `to` is written only after row i of `from` is read, so the two
  // may be the same planes.
  template <bool singleWord, bool severalLanes, bool banded, class Drawer>
  static void moveAndDraw(const PlaneStepInput& in, Drawer& drawer, PlaneStepCounts* counts) {
    const std::size_t words = wordsOf<singleWord>(in);
    const std::size_t stride = 5 * words;
    // Counts in locals, which the stores to the planes cannot alias:
    // leaving by heading, then those of species B.
    std::uint64_t tally[8] = {};
    for (int i = in.firstRow; i < in.endRow; ++i) {
      const Rows r = rowsAround<banded>(in, i, words);
      std::uint64_t* out = in.to + static_cast<std::size_t>(i) * stride;
      const auto moveWord = [&](auto at, std::size_t k) {
        const std::uint64_t* row = r.row;
        const std::uint64_t b = row[4 * words + k];
        const Headings<std::uint64_t> planes = {row[k], row[words + k], row[2 * words + k],
                                                row[3 * words + k]};
        const Headings<std::uint64_t> ahead = {r.nextAccepts[k], fromNext(at, in, r.accepts, k),
                                               r.previousAccepts[k],
                                               fromPrevious(at, in, r.accepts, k)};
        const Moves<std::uint64_t> moved =
            movesOf(planes, b, ahead, Arrivals<std::uint64_t>{r.accepts[k], r.accepts[words + k]});
        const std::uint64_t each[4] = {moved.left.n, moved.left.e, moved.left.s, moved.left.w};
        if (severalLanes) {
          addLaneCounts(in, each, b, counts);
        } else {
          for (int d = 0; d < 4; ++d) {
            tally[d] += static_cast<std::uint64_t>(bitCount(each[d]));
            tally[4 + d] += static_cast<std::uint64_t>(bitCount(each[d] & b));
          }
        }
        std::uint64_t lo = 0;
        std::uint64_t hi = 0;
        drawer.draw(i, k, moved.occupied, moved.holdsB, lo, hi);
        writeWord(out, words, k, moved.occupied, moved.holdsB, lo, hi);
      };
      if constexpr (singleWord) {
        moveWord(At<true, true, severalLanes>{}, 0);
      } else {
        moveWord(At<true, false, false>{}, 0);
        // The middle words' moves a vector at a time, then their draws in order.
        const std::size_t end = moveMiddleVectors(r, out, words, tally);
        for (std::size_t k = 1; k < end; ++k) {
          const std::uint64_t occupied = out[words + k];
          const std::uint64_t holdsB = out[4 * words + k];
          std::uint64_t lo = 0;
          std::uint64_t hi = 0;
          drawer.draw(i, k, occupied, holdsB, lo, hi);
          writeWord(out, words, k, occupied, holdsB, lo, hi);
        }
        for (std::size_t k = end; k + 1 < words; ++k) moveWord(At<false, false, false>{}, k);
        moveWord(At<false, true, false>{}, words - 1);
      }
    }
    if (severalLanes) return;
    for (int d = 0; d < 4; ++d) {
      counts->leaving[d] += tally[d];
      counts->leavingB[d] += tally[4 + d];
    }
  }

  // The set bits of each u64 lane.
  template <class D, class V>
  static V laneBitCounts(D /*d*/, V v) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3_DL
    return hn::PopulationCount(v);
#else
    // Highway's own 64-bit count sums its bytes in three more steps; one
    // sum of each 8 bytes does it.
    const hn::Repartition<std::uint8_t, D> d8;
    return hn::SumsOf8(hn::PopulationCount(hn::BitCast(d8, v)));
#endif
  }

  // moveAndDraw's departures and tally for a row's middle words, a vector
  // of them at a time, leaving each word's particles (in its E plane) and
  // its B plane in `out` for the draws. Returns the first middle word left
  // for the word-at-a-time code.
  HWY_INLINE static std::size_t moveMiddleVectors(const Rows& r, std::uint64_t* out,
                                                  std::size_t words, std::uint64_t (&tally)[8]) {
    std::size_t k = 1;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<std::uint64_t> d;
    const std::size_t lanes = hn::Lanes(d);
    if (k + lanes >= words) return k;
    const std::uint64_t* row = r.row;
    using V = decltype(hn::Zero(d));
    V byHeading[4] = {hn::Zero(d), hn::Zero(d), hn::Zero(d), hn::Zero(d)};
    V byHeadingB[4] = {hn::Zero(d), hn::Zero(d), hn::Zero(d), hn::Zero(d)};
    // fresh: the lanes not moved yet, where `masked`.
    const auto moveVector = [&](std::size_t at, auto masked, auto fresh) {
      constexpr bool onlyFresh = decltype(masked)::value;
      const auto here = [&](const std::uint64_t* x) { return hn::LoadU(d, x + at); };
      const auto acceptsHere = here(r.accepts);
      const auto acceptsNext = hn::Or(hn::ShiftRight<1>(acceptsHere),
                                      hn::ShiftLeft<63>(hn::LoadU(d, r.accepts + at + 1)));
      const auto acceptsPrevious = hn::Or(hn::ShiftLeft<1>(acceptsHere),
                                          hn::ShiftRight<63>(hn::LoadU(d, r.accepts + at - 1)));
      const auto b = here(row + 4 * words);
      const Headings<V> planes = {here(row), here(row + words), here(row + 2 * words),
                                  here(row + 3 * words)};
      const Headings<V> ahead = {here(r.nextAccepts), acceptsNext, here(r.previousAccepts),
                                 acceptsPrevious};
      const Moves<V> moved =
          movesOf(planes, b, ahead, Arrivals<V>{acceptsHere, here(r.accepts + words)});
      V left[4] = {moved.left.n, moved.left.e, moved.left.s, moved.left.w};
      if constexpr (onlyFresh) {
        for (V& v : left) v = hn::IfThenElseZero(fresh, v);
      }
      for (int h = 0; h < 4; ++h) {
#if HWY_TARGET == HWY_SSE4
        // Two words: popcnt of each beats the byte lookup.
        static_cast<void>(byHeading);
        static_cast<void>(byHeadingB);
        const auto leftB = hn::And(left[h], b);
        tally[h] += static_cast<std::uint64_t>(bitCount(hn::GetLane(left[h])) +
                                               bitCount(hn::ExtractLane(left[h], 1)));
        tally[4 + h] += static_cast<std::uint64_t>(bitCount(hn::GetLane(leftB)) +
                                                   bitCount(hn::ExtractLane(leftB, 1)));
#else
        byHeading[h] = hn::Add(byHeading[h], laneBitCounts(d, left[h]));
        byHeadingB[h] = hn::Add(byHeadingB[h], laneBitCounts(d, hn::And(left[h], b)));
#endif
      }
      if constexpr (onlyFresh) {
        hn::BlendedStore(moved.occupied, fresh, d, out + words + at);
        hn::BlendedStore(moved.holdsB, fresh, d, out + 4 * words + at);
      } else {
        hn::StoreU(moved.occupied, d, out + words + at);
        hn::StoreU(moved.holdsB, d, out + 4 * words + at);
      }
    };
    // The words after the last whole vector in one more that ends at the
    // last middle word, moved first: its words that the whole vectors move
    // (whose planes they overwrite) are neither counted nor stored here.
    if constexpr (maskedTails) {
      const std::size_t wholeEnd = 1 + (words - 2) / lanes * lanes;
      if (wholeEnd + 1 < words) {
        const std::size_t tail = words - 1 - lanes;
        moveVector(tail, std::true_type(), hn::Not(hn::FirstN(d, wholeEnd - tail)));
      }
    }
    for (; k + lanes < words; k += lanes) moveVector(k, std::false_type(), hn::FirstN(d, lanes));
    if (maskedTails) k = words - 1;
    for (int h = 0; h < 4; ++h) {
      tally[h] += hn::GetLane(hn::SumOfLanes(d, byHeading[h]));
      tally[4 + h] += hn::GetLane(hn::SumOfLanes(d, byHeadingB[h]));
    }
#else
    static_cast<void>(r);
    static_cast<void>(out);
    static_cast<void>(words);
    static_cast<void>(tally);
#endif
    return k;
  }

  // Adds the departures of each lane to its counts. The lanes' counts are
  // indexed anyway, so they live in memory whether or not the planes alias.
  static void addLaneCounts(const PlaneStepInput& in, const std::uint64_t (&left)[4],
                            std::uint64_t b, PlaneStepCounts* counts) {
    const std::uint64_t first = lowBits(in.laneBits);
    for (int t = 0; t < in.lanes; ++t) {
      const std::uint64_t lane = first << (t * in.laneBits);
      for (int d = 0; d < 4; ++d) {
        counts[t].leaving[d] += static_cast<std::uint64_t>(bitCount(left[d] & lane));
        counts[t].leavingB[d] += static_cast<std::uint64_t>(bitCount(left[d] & lane & b));
      }
    }
  }
};

std::uint64_t decide(const PlaneStepInput& in) { return PlaneStep::decide(in); }

std::uint64_t moveByLcg(const PlaneStepInput& in, std::uint32_t state,
                        const ClassThresholds& firstOfClass, PlaneStepCounts& counts) {
  LcgDrawer drawer;
  drawer.start(state, firstOfClass);
  PlaneStep::move(in, drawer, &counts);
  return drawer.taken();
}

std::uint64_t moveByCounter(const PlaneStepInput& in, const std::uint32_t* rowKeys,
                            const ClassThresholds& firstOfClass, PlaneStepCounts& counts) {
  CounterDrawer drawer;
  drawer.start(rowKeys, firstOfClass, 0, 64);
  PlaneStep::move(in, drawer, &counts);
  return drawer.taken();
}

// The drawers of a step's tori, only as many as it has: constructing all
// 64 for every step would cost more than a small step.
template <class Drawer>
class DrawerSet {
 public:
  // The storage is the drawers', each constructed in place.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
  explicit DrawerSet(int count) {
    for (int t = 0; t < count; ++t)
      new (bytes_ + sizeof(Drawer) * static_cast<std::size_t>(t)) Drawer();
  }
  Drawer* get() { return std::launder(reinterpret_cast<Drawer*>(bytes_)); }

 private:
  static_assert(std::is_trivially_destructible<Drawer>::value, "nothing to destroy");
  alignas(Drawer) unsigned char bytes_[sizeof(Drawer) * maxLanes];
};

void moveLanesByLcg(const PlaneStepInput& in, const std::uint32_t* states,
                    const ClassThresholds* firstOfClass, PlaneStepCounts* counts,
                    std::uint64_t* draws) {
  DrawerSet<LcgDrawer> set(in.lanes);
  LcgDrawer* drawers = set.get();
  for (int t = 0; t < in.lanes; ++t) drawers[t].start(states[t], firstOfClass[t]);
  LcgLaneDrawers drawer({drawers, in.lanes, in.laneBits});
  PlaneStep::move(in, drawer, counts);
  for (int t = 0; t < in.lanes; ++t) draws[t] = drawers[t].taken();
}

void moveLanesByCounter(const PlaneStepInput& in, const std::uint32_t* rowKeys,
                        const ClassThresholds* firstOfClass, PlaneStepCounts* counts,
                        std::uint64_t* draws) {
  DrawerSet<CounterDrawer> set(in.lanes);
  CounterDrawer* drawers = set.get();
  const auto rows = static_cast<std::size_t>(in.rows);
  for (int t = 0; t < in.lanes; ++t) {
    drawers[t].start(rowKeys + 2 * rows * static_cast<std::size_t>(t), firstOfClass[t],
                     t * in.laneBits, in.laneBits);
  }
  CounterLaneDrawers drawer({drawers, in.lanes, in.laneBits});
  PlaneStep::move(in, drawer, counts);
  for (int t = 0; t < in.lanes; ++t) draws[t] = drawers[t].taken();
}

#undef NELVAR_KERNEL_BMI2
#undef NELVAR_KERNEL_PACKS

}  // namespace

// This target's step; its name is its namespace's without the "N_".
constexpr PlaneKernel kernel{
    &HWY_STR(HWY_NAMESPACE)[2], HWY_TARGET, &decide, &moveByLcg, &moveByCounter, &moveLanesByLcg,
    &moveLanesByCounter};

}  // namespace HWY_NAMESPACE
}  // namespace nelvar_kernel
HWY_AFTER_NAMESPACE();
// NOLINTEND(misc-definitions-in-headers)

#endif  // the per-target include guard
