#pragma once

// One synchronous step of the bit planes, shared by the portable and the
// fast engine. It is compiled once per engine, each time with that engine's
// instruction set, so it holds only plain structs and a template on the
// engine's own draw type: nothing here may be merged across the two.

#include <cstddef>
#include <cstdint>

#include "model/word_bits.h"

// Planes of row i start at word i * 5 * words, in the order N, E, S, W (west), B.
// The fast engine only reads these two structs, never constructs them, so
// no constructor is compiled for its instruction set.
struct PlaneStepInput {
  int rows = 1;
  int words = 1;
  int lastBits = 1;
  std::uint64_t lastMask = 1;
  const std::uint64_t* from = nullptr;
  std::uint64_t* to = nullptr;
  // Two planes per row: the sites that accept a particle, and those whose
  // accepted particle is of species B.
  std::uint64_t* scratch = nullptr;
  // Rows of one word may hold several tori side by side, `lanes` of
  // `laneBits` columns from bit 0, each its own torus; one torus is one lane
  // of lastBits. laneFirst and laneLast hold each lane's first and last bit.
  int lanes = 1;
  int laneBits = 1;
  std::uint64_t laneFirst = 1;
  std::uint64_t laneLast = 1;
};

struct PlaneStepCounts {
  std::uint64_t leaving[4] = {};   // by direction
  std::uint64_t leavingB[4] = {};  // of those, species B
};

// Drawer provides draw(occupied, holdsB, lo, hi): for the occupied bits of
// one word in column order, the next draws' direction classes (0 E, 1 N,
// 2 W, 3 S, as DrawClasses counts them) as two bit masks.
//
// With several lanes, `counts` holds one entry per lane.
template <class Drawer>
class PlaneStep {
 public:
  static void run(const PlaneStepInput& input, Drawer& drawer, PlaneStepCounts* counts) {
    // A copy that the stores to the planes cannot alias.
    const PlaneStepInput in = input;
    // Rows of one word, the common case, need no carries between words.
    if (in.words == 1) {
      if (in.lanes > 1) {
        decideAcceptance<true, true>(in);
        moveAndDraw<true, true>(in, drawer, counts);
      } else {
        decideAcceptance<true, false>(in);
        moveAndDraw<true, false>(in, drawer, counts);
      }
    } else {
      decideAcceptance<false, false>(in);
      moveAndDraw<false, false>(in, drawer, counts);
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

  // Calls body(At<...>{}, k) for each word k of a row of `words`, two or
  // more unless singleWord.
  template <bool singleWord, bool severalLanes, class Body>
  static void forEachWord(std::size_t words, Body&& body) {
    if constexpr (singleWord) {
      body(At<true, true, severalLanes>{}, 0);
    } else {
      body(At<true, false, false>{}, 0);
      for (std::size_t k = 1; k + 1 < words; ++k) body(At<false, false, false>{}, k);
      body(At<false, true, false>{}, words - 1);
    }
  }

  template <bool singleWord>
  static std::size_t wordsOf(const PlaneStepInput& in) {
    return singleWord ? 1 : static_cast<std::size_t>(in.words);
  }

  // A site accepts when it is empty and exactly one particle heads into it.
  template <bool singleWord, bool severalLanes>
  static void decideAcceptance(const PlaneStepInput& in) {
    const std::size_t words = wordsOf<singleWord>(in);
    const std::size_t stride = 5 * words;
    for (int i = 0; i < in.rows; ++i) {
      const int next = i + 1 == in.rows ? 0 : i + 1;
      const int previous = i == 0 ? in.rows - 1 : i - 1;
      const std::uint64_t* row = in.from + static_cast<std::size_t>(i) * stride;
      const std::uint64_t* nextRow = in.from + static_cast<std::size_t>(next) * stride;
      const std::uint64_t* previousRow = in.from + static_cast<std::size_t>(previous) * stride;
      std::uint64_t* accepts = in.scratch + static_cast<std::size_t>(i) * 2 * words;
      forEachWord<singleWord, severalLanes>(words, [&](auto at, std::size_t k) {
        const std::uint64_t occupied =
            row[k] | row[words + k] | row[2 * words + k] | row[3 * words + k];
        const std::uint64_t a = nextRow[2 * words + k];                // heading S
        const std::uint64_t b = fromNext(at, in, row + 3 * words, k);  // heading W
        const std::uint64_t c = previousRow[k];                        // heading N
        const std::uint64_t d = fromPrevious(at, in, row + words, k);  // heading E
        const std::uint64_t exactlyOne = (a ^ b ^ c ^ d) & ~((a & b) | (c & d));
        const std::uint64_t accepted = exactlyOne & ~occupied;
        // The one particle coming in is B when its source is.
        const std::uint64_t incomingB = (a & nextRow[4 * words + k]) |
                                        (c & previousRow[4 * words + k]) |
                                        (b & fromNext(at, in, row + 4 * words, k)) |
                                        (d & fromPrevious(at, in, row + 4 * words, k));
        accepts[k] = accepted;
        accepts[words + k] = accepted & incomingB;
      });
    }
  }

  // A particle leaves when its target accepts; then every particle draws.
  // Row i of `to` is written only after row i of `from` is read, so the two
  // may be the same planes.
  template <bool singleWord, bool severalLanes>
  static void moveAndDraw(const PlaneStepInput& in, Drawer& drawer, PlaneStepCounts* counts) {
    const std::size_t words = wordsOf<singleWord>(in);
    const std::size_t stride = 5 * words;
    // Counts in locals, which the stores to the planes cannot alias.
    std::uint64_t leavingN = 0, leavingE = 0, leavingS = 0, leavingW = 0;
    std::uint64_t leavingNB = 0, leavingEB = 0, leavingSB = 0, leavingWB = 0;
    for (int i = 0; i < in.rows; ++i) {
      const int next = i + 1 == in.rows ? 0 : i + 1;
      const int previous = i == 0 ? in.rows - 1 : i - 1;
      const std::uint64_t* row = in.from + static_cast<std::size_t>(i) * stride;
      std::uint64_t* out = in.to + static_cast<std::size_t>(i) * stride;
      const std::uint64_t* accepts = in.scratch + static_cast<std::size_t>(i) * 2 * words;
      const std::uint64_t* nextAccepts = in.scratch + static_cast<std::size_t>(next) * 2 * words;
      const std::uint64_t* previousAccepts =
          in.scratch + static_cast<std::size_t>(previous) * 2 * words;
      forEachWord<singleWord, severalLanes>(words, [&](auto at, std::size_t k) {
        const std::uint64_t n = row[k];
        const std::uint64_t e = row[words + k];
        const std::uint64_t s = row[2 * words + k];
        const std::uint64_t w = row[3 * words + k];
        const std::uint64_t b = row[4 * words + k];
        const std::uint64_t leftN = n & nextAccepts[k];
        const std::uint64_t leftE = e & fromNext(at, in, accepts, k);
        const std::uint64_t leftS = s & previousAccepts[k];
        const std::uint64_t leftW = w & fromPrevious(at, in, accepts, k);
        if (severalLanes) {
          const std::uint64_t left[4] = {leftN, leftE, leftS, leftW};
          addLaneCounts(in, left, b, counts);
        } else {
          leavingN += static_cast<std::uint64_t>(setBitCount(leftN));
          leavingE += static_cast<std::uint64_t>(setBitCount(leftE));
          leavingS += static_cast<std::uint64_t>(setBitCount(leftS));
          leavingW += static_cast<std::uint64_t>(setBitCount(leftW));
          leavingNB += static_cast<std::uint64_t>(setBitCount(leftN & b));
          leavingEB += static_cast<std::uint64_t>(setBitCount(leftE & b));
          leavingSB += static_cast<std::uint64_t>(setBitCount(leftS & b));
          leavingWB += static_cast<std::uint64_t>(setBitCount(leftW & b));
        }
        const std::uint64_t left = leftN | leftE | leftS | leftW;
        const std::uint64_t occupied = ((n | e | s | w) & ~left) | accepts[k];
        const std::uint64_t holdsB = (b & ~left) | accepts[words + k];
        std::uint64_t lo = 0;
        std::uint64_t hi = 0;
        drawer.draw(occupied, holdsB, lo, hi);
        out[k] = lo & ~hi;
        out[words + k] = occupied & ~(lo | hi);
        out[2 * words + k] = lo & hi;
        out[3 * words + k] = hi & ~lo;
        out[4 * words + k] = holdsB;
      });
    }
    if (severalLanes) return;
    const std::uint64_t leaving[4] = {leavingN, leavingE, leavingS, leavingW};
    const std::uint64_t leavingB[4] = {leavingNB, leavingEB, leavingSB, leavingWB};
    for (int d = 0; d < 4; ++d) {
      counts->leaving[d] += leaving[d];
      counts->leavingB[d] += leavingB[d];
    }
  }

  // Adds the departures of each lane to its counts. The lanes' counts are
  // indexed anyway, so they live in memory whether or not the planes alias.
  static void addLaneCounts(const PlaneStepInput& in, const std::uint64_t (&left)[4],
                            std::uint64_t b, PlaneStepCounts* counts) {
    const std::uint64_t first = (std::uint64_t{1} << in.laneBits) - 1;
    for (int t = 0; t < in.lanes; ++t) {
      const std::uint64_t lane = first << (t * in.laneBits);
      for (int d = 0; d < 4; ++d) {
        counts[t].leaving[d] += static_cast<std::uint64_t>(setBitCount(left[d] & lane));
        counts[t].leavingB[d] += static_cast<std::uint64_t>(setBitCount(left[d] & lane & b));
      }
    }
  }
};

// A drawer for each lane of a word, each with its own draws: lane t takes
// the draws of its own particles only.
template <class Drawer>
class LaneDrawers {
 public:
  LaneDrawers(Drawer* drawers, int lanes, int laneBits)
      : drawers_(drawers), lanes_(lanes), laneBits_(laneBits) {}

  void draw(std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
    if (lanes_ == 1) {
      drawers_[0].draw(occupied, holdsB, lo, hi);
      return;
    }
    const std::uint64_t first = (std::uint64_t{1} << laneBits_) - 1;
    for (int t = 0; t < lanes_; ++t) {
      std::uint64_t laneLo = 0;
      std::uint64_t laneHi = 0;
      drawers_[t].draw(occupied & (first << (t * laneBits_)), holdsB, laneLo, laneHi);
      lo |= laneLo;
      hi |= laneHi;
    }
  }

 private:
  Drawer* drawers_ = nullptr;
  int lanes_ = 1;
  int laneBits_ = 1;
};

// The fast engine, built only for x86-64 with GCC or Clang, in its own
// translation unit. `state` is the generator state before the first draw;
// firstOfClass as in DrawClasses. Returns the number of draws taken.
std::uint64_t stepPlanesFast(const PlaneStepInput& in, std::uint32_t state,
                             const std::uint32_t (&firstOfClass)[2][3], PlaneStepCounts& counts);
// The same with the counter generator: rowKeys holds the two keys of each
// row of the step, first then second, as CounterGenerator::rowKeys gives them.
std::uint64_t stepPlanesFastCounter(const PlaneStepInput& in, const std::uint32_t* rowKeys,
                                    const std::uint32_t (&firstOfClass)[2][3],
                                    PlaneStepCounts& counts);

// The lanes of `in` (at most maxLanes), lane t from its own generator
// state, thresholds and, for the counter generator, row keys (rowKeys + 2 *
// rows * t); draws[t] gets the draws lane t took.
inline constexpr int maxLanes = 64;
void stepLanesFast(const PlaneStepInput& in, const std::uint32_t* states,
                   const std::uint32_t (*firstOfClass)[2][3], PlaneStepCounts* counts,
                   std::uint64_t* draws);
void stepLanesFastCounter(const PlaneStepInput& in, const std::uint32_t* rowKeys,
                          const std::uint32_t (*firstOfClass)[2][3], PlaneStepCounts* counts,
                          std::uint64_t* draws);
