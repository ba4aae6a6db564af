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
#include "model/plane_bits-inl.h"
#include "model/plane_drawers-inl.h"
#include "model/plane_step.h"

HWY_BEFORE_NAMESPACE();
namespace nelvar_kernel {
namespace HWY_NAMESPACE {
// Unnamed, so that the static target's copy in one program and its copy
// among the dispatched targets in another never meet at link time.
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Whether a row's middle words that fill only part of a vector take one
// more vector, masked, rather than going a word at a time: where masked
// stores are instructions of their own (AVX-512); AVX2's are slow on AMD.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
constexpr bool maskedTails = true;
#else
constexpr bool maskedTails = false;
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

// The rule and the tally. Drawer provides draw(row, word, occupied, holdsB,
// lo, hi): for the occupied bits of one word in column order, the next
// draws' direction classes (0 E, 1 N, 2 W, 3 S, as DrawClasses counts them)
// as two bit masks; and drawWords(row, out, words, first, end), the same for
// a row's words [first, end) whose particles and B planes are in `out`,
// writing their planes. With several lanes, `counts` holds one entry per lane.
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
        drawer.drawWords(i, out, words, 1, end);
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