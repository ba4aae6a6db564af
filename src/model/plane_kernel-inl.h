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

#include <algorithm>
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

// Rows of one word several to a vector where the target has vectors; the
// playground's WebAssembly keeps them a row at a time, which its page's
// size allows (its vectors hold two rows, for 80 KB more).
#if HWY_TARGET != HWY_SCALAR && !HWY_ARCH_WASM
#define NELVAR_KERNEL_ROW_VECTORS 1
#else
#define NELVAR_KERNEL_ROW_VECTORS 0
#endif

// A lambda inlined where g++ would call it: those called twice (a loop's
// and its tail's) lose the constants hoisted out of the loop otherwise.
#define NELVAR_KERNEL_INLINE __attribute__((always_inline))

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

// A row of one word brought to each site from the site after it and before
// it, around its torus (or around each lane's torus, with several lanes):
// for a word and for a vector of rows. ShiftLeftSame and ShiftRightSame
// are Highway's names, given to words here as AndNot is.
HWY_INLINE std::uint64_t ShiftLeftSame(std::uint64_t x, int n) { return x << n; }
HWY_INLINE std::uint64_t ShiftRightSame(std::uint64_t x, int n) { return x >> n; }

// What the rotation needs of a row, in every lane of V.
template <class V>
struct RowWrap {
  V laneFirst;  // each torus's first column; with one torus, bit 0
  V laneLast;   // each torus's last column
  V lastMask;   // the row's columns
  int laneBits;
};

// Bit j gets bit j + 1 of its torus's row.
template <class V>
HWY_INLINE V fromNextInRow(const RowWrap<V>& wrap, V x) {
  return AndNot(wrap.laneLast, ShiftRightSame(x, 1)) |
         ShiftLeftSame(x & wrap.laneFirst, wrap.laneBits - 1);
}

// Bit j gets bit j - 1 of its torus's row.
template <class V>
HWY_INLINE V fromPreviousInRow(const RowWrap<V>& wrap, V x) {
  return AndNot(wrap.laneFirst, ShiftLeftSame(x, 1) & wrap.lastMask) |
         (ShiftRightSame(x, wrap.laneBits - 1) & wrap.laneFirst);
}

// The rule and the tally. Drawer provides draw(row, word, occupied, holdsB,
// lo, hi): for the occupied bits of one word in column order, the next
// draws' direction classes (0 E, 1 N, 2 W, 3 S, as DrawClasses counts them)
// as two bit masks (drawEachWord asks it for a row's words). With several
// lanes, `counts` holds one entry per lane.
class PlaneStep {
 public:
  static std::uint64_t decide(const PlaneStepInput& input) {
    // A copy that the stores to the planes cannot alias.
    const PlaneStepInput in = input;
    // Rows of one word, the common case, need no carries between words.
    if (in.words == 1) {
#if NELVAR_KERNEL_ROW_VECTORS
      if (in.lanes > 1) return decideRowsOfOneWord<true, false>(in);
      return banded(in) ? decideRowsOfOneWord<false, true>(in)
                        : decideRowsOfOneWord<false, false>(in);
#else
      if (in.lanes > 1) return decideAcceptance<true, true, false>(in);
      return banded(in) ? decideAcceptance<true, false, true>(in)
                        : decideAcceptance<true, false, false>(in);
#endif
    }
    return banded(in) ? decideRows<true>(in) : decideRows<false>(in);
  }

  // severalWords: whether the rows may have several words; the tori side
  // by side in one-word rows compile none of their code.
  template <bool severalWords = true, class Drawer>
  static void move(const PlaneStepInput& input, Drawer& drawer, PlaneStepCounts* counts) {
    const PlaneStepInput in = input;
    if (in.words == 1) {
#if NELVAR_KERNEL_ROW_VECTORS
      if (in.lanes > 1) {
        moveRowsOfOneWord<true, false>(in, drawer, counts);
      } else if (banded(in)) {
        moveRowsOfOneWord<false, true>(in, drawer, counts);
      } else {
        moveRowsOfOneWord<false, false>(in, drawer, counts);
      }
#else
      if (in.lanes > 1) {
        moveAndDraw<true, true, false>(in, drawer, counts);
      } else if (banded(in)) {
        moveAndDraw<true, false, true>(in, drawer, counts);
      } else {
        moveAndDraw<true, false, false>(in, drawer, counts);
      }
#endif
    } else if constexpr (severalWords) {
      if (banded(in)) {
        moveRows<true>(in, drawer, counts);
      } else {
        moveRows<false>(in, drawer, counts);
      }
    }
  }

 private:
  // Where a word sits in its row. Rows of several words go a vector at a
  // time (RowSpan); here only rows of one word, both first and last.
  template <bool first, bool last, bool severalLanes>
  struct At {};

  // Bit j gets bit j + 1 of the row, around the torus (of each lane).
  template <bool first, bool last, bool severalLanes>
  static std::uint64_t fromNext(At<first, last, severalLanes>, const PlaneStepInput& in,
                                const std::uint64_t* x, std::size_t /*k*/) {
    static_assert(first && last, "a row of one word");
    return fromNextInRow(wrapOf<severalLanes>(in, [](std::uint64_t v) { return v; }), x[0]);
  }
  // Bit j gets bit j - 1 of the row, around the torus (of each lane).
  template <bool first, bool last, bool severalLanes>
  static std::uint64_t fromPrevious(At<first, last, severalLanes>, const PlaneStepInput& in,
                                    const std::uint64_t* x, std::size_t /*k*/) {
    static_assert(first && last, "a row of one word");
    return fromPreviousInRow(wrapOf<severalLanes>(in, [](std::uint64_t v) { return v; }), x[0]);
  }

  // The rotation of rows of one word, its masks in every lane by `broadcast`
  // (of a word, to the lanes of a vector). One torus is one lane of the row.
  template <bool severalLanes, class Broadcast>
  HWY_INLINE static auto wrapOf(const PlaneStepInput& in, Broadcast broadcast) {
    const int laneBits = severalLanes ? in.laneBits : in.lastBits;
    const std::uint64_t laneFirst = severalLanes ? in.laneFirst : 1u;
    const std::uint64_t laneLast = severalLanes ? in.laneLast : std::uint64_t{1} << (laneBits - 1);
    using V = decltype(broadcast(std::uint64_t{0}));
    return RowWrap<V>{broadcast(laneFirst), broadcast(laneLast), broadcast(in.lastMask), laneBits};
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
      decideWord(At<true, true, severalLanes>{}, 0);
    }
    return particles;
  }

  // Rows of several words go a vector of words at a time: from word 0 a
  // vector apart while the vectors end before the row's last word, then
  // one that ends at the last word (over the one before it where the words
  // do not fill whole vectors). Only the first and last vectors' carries
  // come around the torus: the word before word 0 is the last word, whose
  // column lastBits - 1 is the one before column 0, and the word after the
  // last is word 0, whose column 0 comes to bit lastBits - 1.
  struct RowSpan {
    std::size_t words;
    std::size_t bodyEnd;  // the words the vectors before the last cover
    std::size_t lastAt;   // the last vector's first word
    int lastBits;
    std::uint64_t lastMask;
  };

  static RowSpan rowSpan(const PlaneStepInput& in, std::size_t lanes) {
    const auto words = static_cast<std::size_t>(in.words);
    return {words, (words - 1) / lanes * lanes, words - lanes, in.lastBits, in.lastMask};
  }

  // Calls f with the widest vector of words that a row fills: rows
  // narrower than the target's vector take a narrower one.
  template <class F>
  HWY_INLINE static void withRowVector(std::size_t words, F&& f) {
    const hn::ScalableTag<std::uint64_t> d;
    if constexpr (hn::MaxLanes(d) > 4) {
      if (words < 4) return f(hn::CappedTag<std::uint64_t, 2>());
      if (words < hn::MaxLanes(d)) return f(hn::CappedTag<std::uint64_t, 4>());
    } else if constexpr (hn::MaxLanes(d) > 2) {
      if (words < hn::MaxLanes(d)) return f(hn::CappedTag<std::uint64_t, 2>());
    }
    f(d);
  }

  using Yes = std::true_type;
  using No = std::false_type;

  // Lane i gets lane i - 1 of v; lane 0 gets `wrap`. Four lanes by a shift
  // of each 128-bit block over one with the lanes before it, since AVX2's
  // index tables assert in debug builds, which nelvar (the headers alone,
  // no library) cannot link.
  template <class D, class V>
  HWY_INLINE static V lanesUp(D d, V v, std::uint64_t wrap) {
#if HWY_TARGET == HWY_SCALAR
    static_cast<void>(v);
    return hn::Set(d, wrap);
#else
    const V wrapped = hn::Set(d, wrap);
    if constexpr (hn::MaxLanes(d) == 2) {
      return hn::InterleaveLower(d, wrapped, v);
    } else if constexpr (hn::MaxLanes(d) == 4) {
      return hn::CombineShiftRightBytes<8>(d, v, hn::ConcatLowerLower(d, v, wrapped));
    } else {
      alignas(64) static constexpr std::int64_t up[8] = {0, 0, 1, 2, 3, 4, 5, 6};
      return hn::IfThenElse(hn::FirstN(d, 1), wrapped,
                            hn::TableLookupLanes(v, hn::SetTableIndices(d, up)));
    }
#endif
  }

  // Lane i gets lane i + 1 of v; the last lane gets `wrap`.
  template <class D, class V>
  HWY_INLINE static V lanesDown(D d, V v, std::uint64_t wrap) {
#if HWY_TARGET == HWY_SCALAR
    static_cast<void>(v);
    return hn::Set(d, wrap);
#else
    const V wrapped = hn::Set(d, wrap);
    if constexpr (hn::MaxLanes(d) == 2) {
      return hn::InterleaveUpper(d, v, wrapped);
    } else if constexpr (hn::MaxLanes(d) == 4) {
      return hn::CombineShiftRightBytes<8>(d, hn::ConcatUpperUpper(d, wrapped, v), v);
    } else {
      alignas(64) static constexpr std::int64_t down[8] = {1, 2, 3, 4, 5, 6, 7, 7};
      return hn::IfThenElse(hn::FirstN(d, 7), hn::TableLookupLanes(v, hn::SetTableIndices(d, down)),
                            wrapped);
    }
#endif
  }

  // Bit j of the words from `at` gets bit j + 1 of the row; the last
  // vector's last lane takes column 0 around the torus.
  template <bool last, class D>
  HWY_INLINE static auto fromNextBits(D d, const RowSpan& span, const std::uint64_t* x,
                                      std::size_t at) {
    const auto here = hn::LoadU(d, x + at);
    if constexpr (last) {
      const std::uint64_t wrap = (x[0] & 1u) << (span.lastBits - 1);
      return hn::Or(hn::ShiftRight<1>(here), lanesDown(d, hn::ShiftLeft<63>(here), wrap));
    } else {
      static_cast<void>(span);
      return hn::Or(hn::ShiftRight<1>(here), hn::ShiftLeft<63>(hn::LoadU(d, x + at + 1)));
    }
  }

  // Bit j of the words from `at` gets bit j - 1 of the row; the first
  // vector's lane 0 takes the last column around the torus, and the last
  // word keeps to its columns.
  template <bool first, bool last, class D>
  HWY_INLINE static auto fromPreviousBits(D d, const RowSpan& span, const std::uint64_t* x,
                                          std::size_t at) {
    const auto here = hn::LoadU(d, x + at);
    auto carry = hn::Zero(d);
    if constexpr (first) {
      const std::uint64_t wrap = (x[span.words - 1] >> (span.lastBits - 1)) & 1u;
      carry = lanesUp(d, hn::ShiftRight<63>(here), wrap);
    } else {
      carry = hn::ShiftRight<63>(hn::LoadU(d, x + at - 1));
    }
    const auto bits = hn::Or(hn::ShiftLeft<1>(here), carry);
    if constexpr (!last) return bits;
    const auto keep =
        hn::Or(hn::Set(d, span.lastMask), hn::VecFromMask(d, hn::FirstN(d, hn::Lanes(d) - 1)));
    return hn::And(bits, keep);
  }

  // Calls f(first, last, at) for each vector of a row, in order.
  template <class F>
  HWY_INLINE static void eachVector(const RowSpan& span, std::size_t lanes, F&& f) {
    if (span.bodyEnd == 0) {
      f(Yes(), Yes(), 0);
      return;
    }
    f(Yes(), No(), 0);
    for (std::size_t at = lanes; at < span.bodyEnd; at += lanes) f(No(), No(), at);
    f(No(), Yes(), span.lastAt);
  }

  // Adds the set bits of v to `sums`, by lane, or to `sum` where popcnt of
  // each word beats the byte lookup (one or two words a vector).
  template <class D, class V>
  HWY_INLINE static void addBitCounts(D d, V v, V& sums, std::uint64_t& sum) {
#if HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SCALAR
    static_cast<void>(sums);
    sum += static_cast<std::uint64_t>(bitCount(hn::GetLane(v)));
    if constexpr (hn::MaxLanes(d) > 1)
      sum += static_cast<std::uint64_t>(bitCount(hn::ExtractLane(v, 1)));
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3_DL
    static_cast<void>(d);
    static_cast<void>(sum);
    sums = hn::Add(sums, hn::PopulationCount(v));
#else
    // Highway's own 64-bit count sums its bytes in three more steps; one
    // sum of each 8 bytes does it.
    static_cast<void>(sum);
    const hn::Repartition<std::uint8_t, decltype(d)> d8;
    sums = hn::Add(sums, hn::SumsOf8(hn::PopulationCount(hn::BitCast(d8, v))));
#endif
  }

  template <class D, class V>
  HWY_INLINE static std::uint64_t sumOf(D d, V sums, std::uint64_t sum) {
    return sum + hn::GetLane(hn::SumOfLanes(d, sums));
  }

  // The acceptance of rows of several words (as decideAcceptance).
  template <bool banded>
  static std::uint64_t decideRows(const PlaneStepInput& in) {
    std::uint64_t particles = 0;
    withRowVector(static_cast<std::size_t>(in.words),
                  [&](auto d) { particles = decideRowsOf<banded>(d, in); });
    return particles;
  }

  template <bool banded, class D>
  HWY_INLINE static std::uint64_t decideRowsOf(D d, const PlaneStepInput& in) {
    const RowSpan span = rowSpan(in, hn::Lanes(d));
    const std::size_t words = span.words;
    // The last vector counts only the words the ones before it did not.
    const auto fresh = hn::Not(hn::FirstN(d, span.bodyEnd - span.lastAt));
    auto counted = hn::Zero(d);
    std::uint64_t countedWords = 0;
    for (int i = in.firstRow; i < in.endRow; ++i) {
      const Rows r = rowsAround<banded>(in, i, words);
      std::uint64_t* accepts = acceptsOf<banded>(in, i, words);
      const std::uint64_t* row = r.row;
      eachVector(span, hn::Lanes(d), [&](auto first, auto last, std::size_t at) {
        constexpr bool isFirst = decltype(first)::value;
        constexpr bool isLast = decltype(last)::value;
        const auto here = [&](const std::uint64_t* x) { return hn::LoadU(d, x + at); };
        const auto fromNext = [&](const std::uint64_t* x) {
          return fromNextBits<isLast>(d, span, x, at);
        };
        const auto fromPrevious = [&](const std::uint64_t* x) {
          return fromPreviousBits<isFirst, isLast>(d, span, x, at);
        };
        const auto occupied = hn::Or(hn::Or(here(row), here(row + words)),
                                     hn::Or(here(row + 2 * words), here(row + 3 * words)));
        using V = std::remove_const_t<decltype(occupied)>;
        const Headings<V> toward = {here(r.previous), fromPrevious(row + words),
                                    here(r.next + 2 * words), fromNext(row + 3 * words)};
        const Headings<V> towardB = {here(r.previous + 4 * words), fromPrevious(row + 4 * words),
                                     here(r.next + 4 * words), fromNext(row + 4 * words)};
        const Arrivals<V> arrived = arrivalsAt(occupied, toward, towardB);
        if (banded)
          addBitCounts(d, isLast ? hn::IfThenElseZero(fresh, occupied) : occupied, counted,
                       countedWords);
        hn::StoreU(arrived.accepted, d, accepts + at);
        hn::StoreU(arrived.acceptedB, d, accepts + words + at);
      });
    }
    return banded ? sumOf(d, counted, countedWords) : 0;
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
      moveWord(At<true, true, severalLanes>{}, 0);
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

#if NELVAR_KERNEL_ROW_VECTORS
  // Rows of one word, as many rows a vector as it has words: lane l holds
  // row s + l of the band, and the rows around each lane come from around
  // the torus. A vector of whole rows takes their planes as they lie; one
  // of fewer rows than lanes (a band or torus lower than a vector) gathers
  // them, its lanes past the band's last row repeating it, which decides
  // and moves it the same; they are stored and counted once.
  template <class D>
  HWY_INLINE static auto rowsOfVector(D /*d*/, const PlaneStepInput& in, int s) {
    const hn::RebindToSigned<D> di;
    return hn::Min(hn::Iota(di, s), hn::Set(di, in.endRow - 1));
  }

  // The rows before and after each lane's, around the torus.
  template <class VI>
  HWY_INLINE static VI rowsBefore(const PlaneStepInput& in, VI row) {
    const hn::DFromV<VI> di;
    return hn::IfThenElse(hn::Eq(row, hn::Zero(di)), hn::Set(di, in.rows - 1),
                          hn::Sub(row, hn::Set(di, 1)));
  }
  template <class VI>
  HWY_INLINE static VI rowsAfter(const PlaneStepInput& in, VI row) {
    const hn::DFromV<VI> di;
    return hn::IfThenElse(hn::Eq(row, hn::Set(di, in.rows - 1)), hn::Zero(di),
                          hn::Add(row, hn::Set(di, 1)));
  }

  // Plane p (0 N, 1 E, 2 S, 3 W, 4 B) of each lane's row.
  template <class D, class VI>
  HWY_INLINE static auto planeOfRows(D d, const PlaneStepInput& in, int p, VI row) {
    return hn::GatherIndex(d, in.from + p, hn::Add(hn::ShiftLeft<2>(row), row));
  }

  // The acceptance (plane 0) of rows around a band's: a band keeps those
  // just outside it to itself, read here without touching the shared rows
  // that its neighbours write meanwhile.
  template <bool banded, class D, class VI>
  HWY_INLINE static auto acceptedOfRows(D d, const PlaneStepInput& in, VI row) {
    if (!banded) return hn::GatherIndex(d, in.scratch, hn::ShiftLeft<1>(row));
    const hn::DFromV<VI> di;
    const auto above = hn::Eq(row, hn::Set(di, in.aboveRow));
    const auto below = hn::Eq(row, hn::Set(di, in.belowRow));
    const auto outside = hn::Or(above, below);
    const auto safe = hn::IfThenElse(outside, hn::Set(di, in.firstRow), row);
    const auto shared = hn::GatherIndex(d, in.scratch, hn::ShiftLeft<1>(safe));
    return hn::IfThenElse(
        hn::RebindMask(d, below), hn::Set(d, in.acceptsBelow[0]),
        hn::IfThenElse(hn::RebindMask(d, above), hn::Set(d, in.acceptsAbove[0]), shared));
  }

  // The five planes of the rows of a vector, in order from `rows`: their
  // words, loaded as they lie, each plane's taken from where it falls.
  template <class D, class V>
  HWY_INLINE static void planesOfWholeRows(D d, const std::uint64_t* rows, V (&planes)[5]) {
    if constexpr (HWY_LANES(std::uint64_t) == 2) {
      // Each pair of planes of the two rows, swapped into place.
      const V ne[2] = {hn::LoadU(d, rows), hn::LoadU(d, rows + 5)};
      const V sw[2] = {hn::LoadU(d, rows + 2), hn::LoadU(d, rows + 7)};
      const V wb[2] = {hn::LoadU(d, rows + 3), hn::LoadU(d, rows + 8)};
      planes[0] = hn::InterleaveLower(d, ne[0], ne[1]);
      planes[1] = hn::InterleaveUpper(d, ne[0], ne[1]);
      planes[2] = hn::InterleaveLower(d, sw[0], sw[1]);
      planes[3] = hn::InterleaveUpper(d, sw[0], sw[1]);
      planes[4] = hn::InterleaveUpper(d, wb[0], wb[1]);
    } else if constexpr (HWY_LANES(std::uint64_t) == 4) {
      // The four rows' N, E, S and W as a 4 x 4 transpose in two-word
      // blocks; B from the W, B pairs of rows 0 and 2, 1 and 3.
      const hn::Half<D> dHalf;
      const V r[4] = {hn::LoadU(d, rows), hn::LoadU(d, rows + 5), hn::LoadU(d, rows + 10),
                      hn::LoadU(d, rows + 15)};
      const V ns01 = hn::InterleaveLower(d, r[0], r[1]);
      const V ew01 = hn::InterleaveUpper(d, r[0], r[1]);
      const V ns23 = hn::InterleaveLower(d, r[2], r[3]);
      const V ew23 = hn::InterleaveUpper(d, r[2], r[3]);
      planes[0] = hn::ConcatLowerLower(d, ns23, ns01);
      planes[1] = hn::ConcatLowerLower(d, ew23, ew01);
      planes[2] = hn::ConcatUpperUpper(d, ns23, ns01);
      planes[3] = hn::ConcatUpperUpper(d, ew23, ew01);
      const V wb02 = hn::Combine(d, hn::LoadU(dHalf, rows + 13), hn::LoadU(dHalf, rows + 3));
      const V wb13 = hn::Combine(d, hn::LoadU(dHalf, rows + 18), hn::LoadU(dHalf, rows + 8));
      planes[4] = hn::InterleaveUpper(d, wb02, wb13);
    } else {
      const hn::RebindToSigned<D> di;
      const std::size_t lanes = hn::Lanes(d);
      V words[5];
      for (std::size_t k = 0; k < 5; ++k) words[k] = hn::LoadU(d, rows + k * lanes);
      const auto first = hn::Iota(di, 0);
      const auto fifth = hn::Add(hn::ShiftLeft<2>(first), first);
      for (int p = 0; p < 5; ++p) {
        const auto word = hn::Add(fifth, hn::Set(di, p));
        const auto at =
            hn::IndicesFromVec(d, hn::And(word, hn::Set(di, static_cast<std::int64_t>(lanes - 1))));
        V plane = hn::TableLookupLanes(words[0], at);
        for (std::size_t k = 1; k < 5; ++k) {
          const auto from = hn::RebindMask(
              d, hn::Gt(word, hn::Set(di, static_cast<std::int64_t>(k * lanes - 1))));
          plane = hn::IfThenElse(from, hn::TableLookupLanes(words[k], at), plane);
        }
        planes[p] = plane;
      }
    }
  }

  // Each lane's row before and after, the first lane's (last lane's) given.
  // Two and four lanes move a word over within their two-word blocks
  // (Highway's table lookups check their indices in a debug build, with
  // code of its library, which nelvar's header engines do without).
  template <class D, class V>
  HWY_INLINE static V slidBefore(D d, V x, std::uint64_t first) {
    if constexpr (HWY_LANES(std::uint64_t) == 2) {
      return hn::CombineShiftRightBytes<8>(d, x, hn::Set(d, first));
    } else if constexpr (HWY_LANES(std::uint64_t) == 4) {
      return hn::CombineShiftRightBytes<8>(d, x, hn::ConcatLowerLower(d, x, hn::Set(d, first)));
    } else {
      const hn::RebindToSigned<D> di;
      const auto last = hn::Set(di, static_cast<std::int64_t>(hn::Lanes(d) - 1));
      const auto at =
          hn::IndicesFromVec(d, hn::And(hn::Sub(hn::Iota(di, 0), hn::Set(di, 1)), last));
      return hn::IfThenElse(hn::FirstN(d, 1), hn::Set(d, first), hn::TableLookupLanes(x, at));
    }
  }
  template <class D, class V>
  HWY_INLINE static V slidAfter(D d, V x, std::uint64_t last) {
    if constexpr (HWY_LANES(std::uint64_t) == 2) {
      return hn::CombineShiftRightBytes<8>(d, hn::Set(d, last), x);
    } else if constexpr (HWY_LANES(std::uint64_t) == 4) {
      return hn::CombineShiftRightBytes<8>(d, hn::ConcatLowerUpper(d, hn::Set(d, last), x), x);
    } else {
      const hn::RebindToSigned<D> di;
      const auto top = hn::Set(di, static_cast<std::int64_t>(hn::Lanes(d) - 1));
      const auto at = hn::IndicesFromVec(d, hn::And(hn::Iota(di, 1), top));
      return hn::IfThenElse(hn::FirstN(d, hn::Lanes(d) - 1), hn::TableLookupLanes(x, at),
                            hn::Set(d, last));
    }
  }

  template <bool severalLanes, bool banded>
  static std::uint64_t decideRowsOfOneWord(const PlaneStepInput& in) {
    const hn::ScalableTag<std::uint64_t> d;
    using V = decltype(hn::Zero(d));
    const int lanes = static_cast<int>(hn::Lanes(d));
    const RowWrap<V> wrap =
        wrapOf<severalLanes>(in, [d](std::uint64_t v) { return hn::Set(d, v); });
    V counted = hn::Zero(d);
    // Whole vectors of rows, then one more that ends at the band's last row
    // (those it decides again are decided the same, and counted once).
    const int wholeEnd = in.firstRow + (in.endRow - in.firstRow) / lanes * lanes;
    const auto decideVector = [&](int s, int freshFrom) NELVAR_KERNEL_INLINE {
      const int real = std::min(lanes, in.endRow - s);
      // Planes N, E, S, W, B of the rows; N and B of the rows before, S and
      // B of the rows after.
      V own[5];
      V beforeN;
      V beforeB;
      V afterS;
      V afterB;
      if (real == lanes) {
        planesOfWholeRows(d, in.from + 5 * static_cast<std::size_t>(s), own);
        const std::uint64_t* above =
            in.from + 5 * static_cast<std::size_t>(s == 0 ? in.rows - 1 : s - 1);
        const std::uint64_t* below =
            in.from + 5 * static_cast<std::size_t>(s + lanes == in.rows ? 0 : s + lanes);
        beforeN = slidBefore(d, own[0], above[0]);
        beforeB = slidBefore(d, own[4], above[4]);
        afterS = slidAfter(d, own[2], below[2]);
        afterB = slidAfter(d, own[4], below[4]);
      } else {
        const auto row = rowsOfVector(d, in, s);
        const auto before = rowsBefore(in, row);
        const auto after = rowsAfter(in, row);
        for (int p = 0; p < 5; ++p) own[p] = planeOfRows(d, in, p, row);
        beforeN = planeOfRows(d, in, 0, before);
        beforeB = planeOfRows(d, in, 4, before);
        afterS = planeOfRows(d, in, 2, after);
        afterB = planeOfRows(d, in, 4, after);
      }
      const V occupied = (own[0] | own[1]) | (own[2] | own[3]);
      const Headings<V> toward = {beforeN, fromPreviousInRow(wrap, own[1]), afterS,
                                  fromNextInRow(wrap, own[3])};
      const Headings<V> towardB = {beforeB, fromPreviousInRow(wrap, own[4]), afterB,
                                   fromNextInRow(wrap, own[4])};
      const Arrivals<V> arrived = arrivalsAt(occupied, toward, towardB);
      if (banded) {
        const auto fresh = hn::AndNot(hn::FirstN(d, static_cast<std::size_t>(freshFrom)),
                                      hn::FirstN(d, static_cast<std::size_t>(real)));
        counted = hn::Add(counted, laneBitCounts(d, hn::IfThenElseZero(fresh, occupied)));
      }
      const auto holds = [s, lanes](int r) { return r >= s && r < s + lanes; };
      if (real == lanes && !(banded && (holds(in.aboveRow) || holds(in.belowRow)))) {
        hn::StoreInterleaved2(arrived.accepted, arrived.acceptedB, d,
                              in.scratch + 2 * static_cast<std::size_t>(s));
        return;
      }
      HWY_ALIGN std::uint64_t accepted[HWY_MAX_BYTES / 8];
      HWY_ALIGN std::uint64_t acceptedB[HWY_MAX_BYTES / 8];
      hn::Store(arrived.accepted, d, accepted);
      hn::Store(arrived.acceptedB, d, acceptedB);
      for (int l = 0; l < real; ++l) {
        std::uint64_t* accepts = acceptsOf<banded>(in, s + l, 1);
        accepts[0] = accepted[l];
        accepts[1] = acceptedB[l];
      }
    };
    for (int s = in.firstRow; s < wholeEnd; s += lanes) decideVector(s, 0);
    if (wholeEnd < in.endRow) {
      const int s = std::max(in.firstRow, in.endRow - lanes);
      decideVector(s, wholeEnd - s);
    }
    return banded ? hn::GetLane(hn::SumOfLanes(d, counted)) : 0;
  }

  template <bool severalLanes, bool banded, class Drawer>
  static void moveRowsOfOneWord(const PlaneStepInput& in, Drawer& drawer, PlaneStepCounts* counts) {
    const hn::ScalableTag<std::uint64_t> d;
    using V = decltype(hn::Zero(d));
    constexpr std::size_t most = HWY_MAX_BYTES / 8;
    const std::size_t lanes = hn::Lanes(d);
    const RowWrap<V> wrap =
        wrapOf<severalLanes>(in, [d](std::uint64_t v) { return hn::Set(d, v); });
    // Departures by heading, then of species B: one torus in registers,
    // several in vectors of memory, torus t's eight at byLane + 8 * t * lanes.
    V byHeading[8] = {hn::Zero(d), hn::Zero(d), hn::Zero(d), hn::Zero(d),
                      hn::Zero(d), hn::Zero(d), hn::Zero(d), hn::Zero(d)};
    HWY_ALIGN std::uint64_t
        byLane[severalLanes ? static_cast<std::size_t>(maxLanes) * 8 * most : 1];
    const auto tori = static_cast<std::size_t>(severalLanes ? in.lanes : 0);
    for (std::size_t k = 0; k < tori * 8 * lanes; ++k) byLane[k] = 0;
    // Whole vectors of rows, each drawn once moved; the rows after them in
    // one more vector that ends at the band's last row, moved first (before
    // the whole vectors overwrite the rows it shares with them) and drawn
    // last. Its lanes from `freshFrom` on are its own.
    HWY_ALIGN std::uint64_t occupied[most];
    HWY_ALIGN std::uint64_t holdsB[most];
    const auto moveVector = [&](int s, int freshFrom) NELVAR_KERNEL_INLINE {
      const int real = std::min(static_cast<int>(lanes), in.endRow - s);
      V own[5];
      V accepted;
      V acceptedB;
      V acceptedAfter;
      V acceptedBefore;
      if (real == static_cast<int>(lanes)) {
        planesOfWholeRows(d, in.from + 5 * static_cast<std::size_t>(s), own);
        hn::LoadInterleaved2(d, in.scratch + 2 * static_cast<std::size_t>(s), accepted, acceptedB);
        const int above = s == 0 ? in.rows - 1 : s - 1;
        const int below = s + real == in.rows ? 0 : s + real;
        acceptedBefore = slidBefore(d, accepted, acceptsOf<banded>(in, above, 1)[0]);
        acceptedAfter = slidAfter(d, accepted, acceptsOf<banded>(in, below, 1)[0]);
      } else {
        const auto row = rowsOfVector(d, in, s);
        for (int p = 0; p < 5; ++p) own[p] = planeOfRows(d, in, p, row);
        accepted = hn::GatherIndex(d, in.scratch, hn::ShiftLeft<1>(row));
        acceptedB = hn::GatherIndex(d, in.scratch + 1, hn::ShiftLeft<1>(row));
        acceptedAfter = acceptedOfRows<banded>(d, in, rowsAfter(in, row));
        acceptedBefore = acceptedOfRows<banded>(d, in, rowsBefore(in, row));
      }
      const V b = own[4];
      const Headings<V> planes = {own[0], own[1], own[2], own[3]};
      const Headings<V> ahead = {acceptedAfter, fromNextInRow(wrap, accepted), acceptedBefore,
                                 fromPreviousInRow(wrap, accepted)};
      const Moves<V> moved = movesOf(planes, b, ahead, Arrivals<V>{accepted, acceptedB});
      const auto fresh = hn::AndNot(hn::FirstN(d, static_cast<std::size_t>(freshFrom)),
                                    hn::FirstN(d, static_cast<std::size_t>(real)));
      const V left[4] = {
          hn::IfThenElseZero(fresh, moved.left.n), hn::IfThenElseZero(fresh, moved.left.e),
          hn::IfThenElseZero(fresh, moved.left.s), hn::IfThenElseZero(fresh, moved.left.w)};
      if constexpr (severalLanes) {
        for (std::size_t t = 0; t < tori; ++t) {
          const V lane = hn::Set(d, lowBits(in.laneBits) << (static_cast<int>(t) * in.laneBits));
          std::uint64_t* sums = byLane + 8 * t * lanes;
          for (std::size_t h = 0; h < 4; ++h) {
            const V ofTorus = left[h] & lane;
            hn::Store(hn::Add(hn::Load(d, sums + h * lanes), laneBitCounts(d, ofTorus)), d,
                      sums + h * lanes);
            hn::Store(hn::Add(hn::Load(d, sums + (4 + h) * lanes), laneBitCounts(d, ofTorus & b)),
                      d, sums + (4 + h) * lanes);
          }
        }
      } else {
        for (std::size_t h = 0; h < 4; ++h) {
          byHeading[h] = hn::Add(byHeading[h], laneBitCounts(d, left[h]));
          byHeading[4 + h] = hn::Add(byHeading[4 + h], laneBitCounts(d, left[h] & b));
        }
      }
      hn::Store(moved.occupied, d, occupied);
      hn::Store(moved.holdsB, d, holdsB);
    };
    // The draws a row at a time, in row order, from lane `first` of rows s on.
    const auto drawRows = [&](int s, int first, int end) NELVAR_KERNEL_INLINE {
      for (int i = s + first; i < end; ++i) {
        const auto l = static_cast<std::size_t>(i - s);
        std::uint64_t lo = 0;
        std::uint64_t hi = 0;
        drawer.draw(i, 0, occupied[l], holdsB[l], lo, hi);
        writeWord(in.to + 5 * static_cast<std::size_t>(i), 1, 0, occupied[l], holdsB[l], lo, hi);
      }
    };
    const int step = static_cast<int>(lanes);
    const int wholeEnd = in.firstRow + (in.endRow - in.firstRow) / step * step;
    const int tail = std::max(in.firstRow, in.endRow - step);
    HWY_ALIGN std::uint64_t tailOccupied[most] = {};
    HWY_ALIGN std::uint64_t tailHoldsB[most] = {};
    if (wholeEnd < in.endRow) {
      moveVector(tail, wholeEnd - tail);
      std::memcpy(tailOccupied, occupied, sizeof occupied);
      std::memcpy(tailHoldsB, holdsB, sizeof holdsB);
    }
    for (int s = in.firstRow; s < wholeEnd; s += step) {
      moveVector(s, 0);
      drawRows(s, 0, s + step);
    }
    if (wholeEnd < in.endRow) {
      std::memcpy(occupied, tailOccupied, sizeof occupied);
      std::memcpy(holdsB, tailHoldsB, sizeof holdsB);
      drawRows(tail, wholeEnd - tail, in.endRow);
    }
    if constexpr (severalLanes) {
      for (std::size_t t = 0; t < tori; ++t) {
        for (std::size_t h = 0; h < 4; ++h) {
          const std::uint64_t* sums = byLane + 8 * t * lanes;
          counts[t].leaving[h] += hn::GetLane(hn::SumOfLanes(d, hn::Load(d, sums + h * lanes)));
          counts[t].leavingB[h] +=
              hn::GetLane(hn::SumOfLanes(d, hn::Load(d, sums + (4 + h) * lanes)));
        }
      }
    } else {
      for (std::size_t h = 0; h < 4; ++h) {
        counts->leaving[h] += hn::GetLane(hn::SumOfLanes(d, byHeading[h]));
        counts->leavingB[h] += hn::GetLane(hn::SumOfLanes(d, byHeading[4 + h]));
      }
    }
  }
#endif

  // moveAndDraw for rows of several words: each row's departures and tally
  // a vector of words at a time, leaving each word's particles (in its E
  // plane) and its B plane in `to` for the draws, then the row's draws.
  template <bool banded, class Drawer>
  static void moveRows(const PlaneStepInput& in, Drawer& drawer, PlaneStepCounts* counts) {
    withRowVector(static_cast<std::size_t>(in.words),
                  [&](auto d) { moveRowsOf<banded>(d, in, drawer, counts); });
  }

  template <bool banded, class D, class Drawer>
  HWY_INLINE static void moveRowsOf(D d, const PlaneStepInput& in, Drawer& drawer,
                                    PlaneStepCounts* counts) {
    const RowSpan span = rowSpan(in, hn::Lanes(d));
    const std::size_t words = span.words;
    const std::size_t stride = 5 * words;
    using V = decltype(hn::Zero(d));
    // Leaving by heading, then those of species B, by lane or in words.
    // The lanes' counts go to memory after each row: kept in registers
    // across the draws, g++ spills and reloads them word by word.
    constexpr std::size_t most = hn::MaxLanes(d);
    HWY_ALIGN std::uint64_t byLane[8 * most] = {};
    std::uint64_t tally[8] = {};
    // The last vector counts only the words the ones before it did not.
    const auto fresh = hn::Not(hn::FirstN(d, span.bodyEnd - span.lastAt));
    for (int i = in.firstRow; i < in.endRow; ++i) {
      const Rows r = rowsAround<banded>(in, i, words);
      std::uint64_t* out = in.to + static_cast<std::size_t>(i) * stride;
      const std::uint64_t* row = r.row;
      V rowLanes[8] = {hn::Zero(d), hn::Zero(d), hn::Zero(d), hn::Zero(d),
                       hn::Zero(d), hn::Zero(d), hn::Zero(d), hn::Zero(d)};
      const auto moveVector = [&](auto first, auto last, std::size_t at) {
        constexpr bool isFirst = decltype(first)::value;
        constexpr bool isLast = decltype(last)::value;
        const auto here = [&](const std::uint64_t* x) { return hn::LoadU(d, x + at); };
        const V b = here(row + 4 * words);
        const Headings<V> planes = {here(row), here(row + words), here(row + 2 * words),
                                    here(row + 3 * words)};
        const Headings<V> ahead = {
            here(r.nextAccepts), fromNextBits<isLast>(d, span, r.accepts, at),
            here(r.previousAccepts), fromPreviousBits<isFirst, isLast>(d, span, r.accepts, at)};
        const Moves<V> moved =
            movesOf(planes, b, ahead, Arrivals<V>{here(r.accepts), here(r.accepts + words)});
        const V left[4] = {moved.left.n, moved.left.e, moved.left.s, moved.left.w};
        for (int h = 0; h < 4; ++h) {
          const V counted = isLast ? hn::IfThenElseZero(fresh, left[h]) : left[h];
          addBitCounts(d, counted, rowLanes[h], tally[h]);
          addBitCounts(d, hn::And(counted, b), rowLanes[4 + h], tally[4 + h]);
        }
        return moved;
      };
      const auto keep = [&](std::size_t at, const Moves<V>& moved) {
        hn::StoreU(moved.occupied, d, out + words + at);
        hn::StoreU(moved.holdsB, d, out + 4 * words + at);
      };
      // Where the last vector overlaps the one before, that one's stores
      // would change its planes: it is moved first and kept until the
      // others are. Rows of whole vectors go in order, as memory streams.
      if (span.bodyEnd == 0) {
        keep(0, moveVector(Yes(), Yes(), 0));
      } else if (span.bodyEnd == span.lastAt) {
        keep(0, moveVector(Yes(), No(), 0));
        for (std::size_t at = hn::Lanes(d); at < span.bodyEnd; at += hn::Lanes(d))
          keep(at, moveVector(No(), No(), at));
        keep(span.lastAt, moveVector(No(), Yes(), span.lastAt));
      } else {
        const Moves<V> last = moveVector(No(), Yes(), span.lastAt);
        keep(0, moveVector(Yes(), No(), 0));
        for (std::size_t at = hn::Lanes(d); at < span.bodyEnd; at += hn::Lanes(d))
          keep(at, moveVector(No(), No(), at));
        keep(span.lastAt, last);
      }
      for (std::size_t t = 0; t < 8; ++t) {
        std::uint64_t* sums = byLane + t * most;
        hn::Store(hn::Add(hn::Load(d, sums), rowLanes[t]), d, sums);
      }
      drawEachWord(drawer, i, out, words, 0, words);
    }
    for (std::size_t t = 0; t < 8; ++t) {
      for (std::size_t k = 0; k < most; ++k) tally[t] += byLane[t * most + k];
    }
    for (int h = 0; h < 4; ++h) {
      counts->leaving[h] += tally[h];
      counts->leavingB[h] += tally[4 + h];
    }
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
  PlaneStep::move<false>(in, drawer, counts);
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
  PlaneStep::move<false>(in, drawer, counts);
  for (int t = 0; t < in.lanes; ++t) draws[t] = drawers[t].taken();
}

#undef NELVAR_KERNEL_INLINE
#undef NELVAR_KERNEL_ROW_VECTORS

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