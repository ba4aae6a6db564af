// The fast engine: AVX2 draws 32 generator lanes at once and compares them
// with the six class thresholds as bit masks; BMI2 deposits each word's
// draws onto its particles. Compiled with -mavx2 -mbmi2 -mpopcnt, so it
// takes from the rest of the program only constants (the generator's) and
// what plane_step.h keeps apart for it: no inline function of theirs may be
// compiled here for its instruction set.

#include <immintrin.h>

#include <cstdint>

#include "model/counter_constants.h"
#include "model/plane_step.h"
#include "model/random_source.h"

namespace {

// The generator's n-step jump, s_n = multiplier * s_0 + increment.
struct Jump {
  std::uint32_t multiplier = 1;
  std::uint32_t increment = 0;
};

constexpr Jump jump(int n) {
  Jump result;
  for (int k = 0; k < n; ++k) {
    result.multiplier *= generatorMultiplier;
    result.increment = result.increment * generatorMultiplier + generatorIncrement;
  }
  return result;
}

// Block draws k to k + 31 sit so that the 16-bit and byte packings of the
// draws put draw k + m at bit m: lane l of vector q holds draw 4q + l for
// l < 4 and 16 + 4q + (l - 4) otherwise, one jump of 1 + that from the
// state before the block.
struct LaneJumps {
  std::uint32_t multiplier[4][8] = {};
  std::uint32_t increment[4][8] = {};
};

constexpr LaneJumps laneJumps() {
  LaneJumps jumps;
  for (int q = 0; q < 4; ++q) {
    for (int l = 0; l < 8; ++l) {
      const Jump j = jump(1 + (l < 4 ? 4 * q + l : 16 + 4 * q + l - 4));
      jumps.multiplier[q][l] = j.multiplier;
      jumps.increment[q][l] = j.increment;
    }
  }
  return jumps;
}

alignas(32) constexpr LaneJumps firstLanes = laneJumps();

std::uint64_t shiftedRight(std::uint64_t x, int n) { return n >= 64 ? 0 : x >> n; }

class FastDrawer {
 public:
  FastDrawer() = default;
  FastDrawer(std::uint32_t state, const std::uint32_t (&firstOfClass)[2][3]) {
    start(state, firstOfClass);
  }

  void start(std::uint32_t state, const std::uint32_t (&firstOfClass)[2][3]) {
    for (std::uint64_t& bits : stream_) bits = 0;
    have_ = 0;
    taken_ = 0;
    const __m256i start = _mm256_set1_epi32(static_cast<int>(state));
    for (int q = 0; q < 4; ++q) {
      const __m256i multiplier =
          _mm256_load_si256(reinterpret_cast<const __m256i*>(firstLanes.multiplier[q]));
      const __m256i increment =
          _mm256_load_si256(reinterpret_cast<const __m256i*>(firstLanes.increment[q]));
      lanes_[q] = _mm256_add_epi32(_mm256_mullo_epi32(start, multiplier), increment);
    }
    constexpr Jump block = jump(32);
    multiplier_ = _mm256_set1_epi32(static_cast<int>(block.multiplier));
    increment_ = _mm256_set1_epi32(static_cast<int>(block.increment));
    // r >= first as r > first - 1; thresholds are 0 to 32768.
    for (int s = 0; s < 2; ++s) {
      for (int k = 0; k < 3; ++k) {
        belowFirst_[3 * s + k] =
            _mm256_set1_epi16(static_cast<short>(static_cast<int>(firstOfClass[s][k]) - 1));
      }
    }
  }

  void draw(std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
    const int count = static_cast<int>(_mm_popcnt_u64(occupied));
    if (count == 0) return;
    std::uint64_t bits[4];
    take(count, bits);
    deposit(bits, occupied, holdsB, lo, hi);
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
    } else {
      std::uint64_t fresh[4];
      refill(fresh);
      const int rest = count - have_;
      for (int t = 0; t < 4; ++t) {
        bits[t] = stream_[t] | (fresh[t] << have_);
        stream_[t] = shiftedRight(fresh[t], rest);
      }
      have_ = 64 - rest;
    }
  }

  // Each particle's species, in the packed order of the draws, picks its class.
  static void deposit(const std::uint64_t (&bits)[4], std::uint64_t occupied, std::uint64_t holdsB,
                      std::uint64_t& lo, std::uint64_t& hi) {
    const std::uint64_t b = _pext_u64(holdsB, occupied);
    lo = _pdep_u64((bits[0] & ~b) | (bits[2] & b), occupied);
    hi = _pdep_u64((bits[1] & ~b) | (bits[3] & b), occupied);
  }

  std::uint64_t taken() const { return taken_; }

 private:
  // The next 64 draws as their classes, the number of thresholds reached,
  // bit by bit: bit k of fresh[0] and fresh[1] is the low and high bit of
  // draw k's class for species A, of fresh[2] and fresh[3] for species B.
  void refill(std::uint64_t (&fresh)[4]) {
    const __m256i low15 = _mm256_set1_epi32(static_cast<int>(largestDraw));
    std::uint64_t reached[6] = {};
    for (int half = 0; half < 2; ++half) {
      __m256i r[4];
      for (int q = 0; q < 4; ++q) {
        r[q] = _mm256_and_si256(_mm256_srli_epi32(lanes_[q], drawShift), low15);
        lanes_[q] = _mm256_add_epi32(_mm256_mullo_epi32(lanes_[q], multiplier_), increment_);
      }
      const __m256i r01 = _mm256_packus_epi32(r[0], r[1]);
      const __m256i r23 = _mm256_packus_epi32(r[2], r[3]);
      for (int t = 0; t < 6; ++t) {
        const __m256i above = _mm256_packs_epi16(_mm256_cmpgt_epi16(r01, belowFirst_[t]),
                                                 _mm256_cmpgt_epi16(r23, belowFirst_[t]));
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(above));
        reached[t] |= std::uint64_t{mask} << (32 * half);
      }
    }
    classesOfReached(reached, fresh);
  }

  __m256i lanes_[4] = {};
  __m256i multiplier_ = _mm256_setzero_si256();
  __m256i increment_ = _mm256_setzero_si256();
  __m256i belowFirst_[6] = {};
  std::uint64_t stream_[4] = {};
  int have_ = 0;
  std::uint64_t taken_ = 0;
};

// The lanes of a word, each from its own FastDrawer: their draws are put
// one after the other in lane order, which is the order of the word's
// particles, so that one deposit serves them all.
class FastLaneDrawers {
 public:
  FastLaneDrawers(FastDrawer* drawers, int lanes, int laneBits)
      : drawers_(drawers), lanes_(lanes), laneBits_(laneBits) {}

  void draw(std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
    if (lanes_ == 1) {
      drawers_[0].draw(occupied, holdsB, lo, hi);
      return;
    }
    const std::uint64_t first = (std::uint64_t{1} << laneBits_) - 1;
    std::uint64_t bits[4] = {};
    int at = 0;
    for (int t = 0; t < lanes_; ++t) {
      const int count = static_cast<int>(_mm_popcnt_u64(occupied & (first << (t * laneBits_))));
      if (count == 0) continue;
      std::uint64_t own[4];
      drawers_[t].take(count, own);
      for (int k = 0; k < 4; ++k) bits[k] |= _bzhi_u64(own[k], static_cast<unsigned>(count)) << at;
      at += count;
    }
    if (at != 0) FastDrawer::deposit(bits, occupied, holdsB, lo, hi);
  }

 private:
  FastDrawer* drawers_ = nullptr;
  int lanes_ = 1;
  int laneBits_ = 1;
};

// The counter generator's draws for all 64 sites of a word at once, 16 to
// a vector as the two 15-bit halves of 8 pair hashes, compared with the
// class thresholds as FastDrawer does; the draws are already in site order,
// so nothing is deposited.
class FastCounterDrawer {
 public:
  FastCounterDrawer() = default;
  FastCounterDrawer(const std::uint32_t* rowKeys, int words,
                    const std::uint32_t (&firstOfClass)[2][3]) {
    start(rowKeys, words, firstOfClass, 0, 2);
  }

  // A torus whose column 0 is at bit `offset` of one-word rows of at most
  // 32 columns needs only one of the two halves of a word's draws.
  void start(const std::uint32_t* rowKeys, int words, const std::uint32_t (&firstOfClass)[2][3],
             int offset, int halves) {
    rowKeys_ = rowKeys;
    words_ = words;
    offset_ = offset;
    halves_ = halves;
    row_ = 0;
    word_ = 0;
    taken_ = 0;
    // Vector v of half h hashes the pairs that the 16-bit and byte packings
    // put in column order: lanes 0-3 give columns 8v to 8v + 7, lanes 4-7
    // the columns 16 further, within each 32 of the word.
    for (int h = 0; h < 2; ++h) {
      for (int v = 0; v < 2; ++v) {
        const int p = 16 * h + 4 * v;
        pairOffsets_[2 * h + v] =
            _mm256_setr_epi32(p, p + 1, p + 2, p + 3, p + 8, p + 9, p + 10, p + 11);
      }
    }
    for (int s = 0; s < 2; ++s) {
      for (int k = 0; k < 3; ++k) {
        belowFirst_[3 * s + k] =
            _mm256_set1_epi16(static_cast<short>(static_cast<int>(firstOfClass[s][k]) - 1));
      }
    }
  }

  void draw(std::uint64_t occupied, std::uint64_t holdsB, std::uint64_t& lo, std::uint64_t& hi) {
    if (occupied != 0) {
      taken_ += static_cast<std::uint64_t>(_mm_popcnt_u64(occupied));
      std::uint64_t fresh[4];
      classesOfWord(fresh);
      for (std::uint64_t& classes : fresh) classes <<= offset_;
      lo = ((fresh[0] & ~holdsB) | (fresh[2] & holdsB)) & occupied;
      hi = ((fresh[1] & ~holdsB) | (fresh[3] & holdsB)) & occupied;
    }
    if (++word_ == words_) {
      word_ = 0;
      ++row_;
    }
  }

  std::uint64_t taken() const { return taken_; }

 private:
  static __m256i pairHashes(__m256i x, __m256i secondKey) {
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 16));
    x = _mm256_mullo_epi32(x, _mm256_set1_epi32(static_cast<int>(counterFirstMultiplier)));
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 15));
    x = _mm256_xor_si256(x, secondKey);
    x = _mm256_mullo_epi32(x, _mm256_set1_epi32(static_cast<int>(counterSecondMultiplier)));
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 16));
    const auto mask = static_cast<int>(counterDrawMask | (counterDrawMask << 16));
    return _mm256_and_si256(x, _mm256_set1_epi32(mask));
  }

  // The classes of the word's 64 draws, laid out as FastDrawer's refill.
  void classesOfWord(std::uint64_t (&fresh)[4]) const {
    const std::uint32_t firstKey =
        rowKeys_[2 * static_cast<std::size_t>(row_)] + 32u * static_cast<std::uint32_t>(word_);
    const __m256i base = _mm256_set1_epi32(static_cast<int>(firstKey));
    const __m256i secondKey = _mm256_set1_epi32(static_cast<int>(rowKeys_[2 * row_ + 1]));
    std::uint64_t reached[6] = {};
    for (int half = 0; half < halves_; ++half) {
      const __m256i r0 = pairHashes(
          _mm256_add_epi32(base, pairOffsets_[2 * static_cast<std::size_t>(half)]), secondKey);
      const __m256i r1 = pairHashes(_mm256_add_epi32(base, pairOffsets_[2 * half + 1]), secondKey);
      for (int t = 0; t < 6; ++t) {
        const __m256i above = _mm256_packs_epi16(_mm256_cmpgt_epi16(r0, belowFirst_[t]),
                                                 _mm256_cmpgt_epi16(r1, belowFirst_[t]));
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(above));
        reached[t] |= std::uint64_t{mask} << (32 * half);
      }
    }
    classesOfReached(reached, fresh);
  }

  const std::uint32_t* rowKeys_ = nullptr;
  int words_ = 1;
  int offset_ = 0;
  int halves_ = 2;
  __m256i pairOffsets_[4] = {};
  __m256i belowFirst_[6] = {};
  int row_ = 0;
  int word_ = 0;
  std::uint64_t taken_ = 0;
};

}  // namespace

std::uint64_t stepPlanesFastCounter(const PlaneStepInput& in, const std::uint32_t* rowKeys,
                                    const std::uint32_t (&firstOfClass)[2][3],
                                    PlaneStepCounts& counts) {
  FastCounterDrawer drawer(rowKeys, in.words, firstOfClass);
  PlaneStep<FastCounterDrawer>::run(in, drawer, &counts);
  return drawer.taken();
}

void stepLanesFastCounter(const PlaneStepInput& in, const std::uint32_t* rowKeys,
                          const std::uint32_t (*firstOfClass)[2][3], PlaneStepCounts* counts,
                          std::uint64_t* draws) {
  // Kept per thread: constructing all of them per step would cost more than the step.
  thread_local FastCounterDrawer drawers[maxLanes];
  for (int t = 0; t < in.lanes; ++t) {
    drawers[t].start(rowKeys + 2 * static_cast<std::size_t>(in.rows) * static_cast<std::size_t>(t),
                     1, firstOfClass[t], t * in.laneBits, in.laneBits <= 32 ? 1 : 2);
  }
  LaneDrawers<FastCounterDrawer> drawer(drawers, in.lanes, in.laneBits);
  PlaneStep<LaneDrawers<FastCounterDrawer>>::run(in, drawer, counts);
  for (int t = 0; t < in.lanes; ++t) draws[t] = drawers[t].taken();
}

void stepLanesFast(const PlaneStepInput& in, const std::uint32_t* states,
                   const std::uint32_t (*firstOfClass)[2][3], PlaneStepCounts* counts,
                   std::uint64_t* draws) {
  thread_local FastDrawer drawers[maxLanes];
  for (int t = 0; t < in.lanes; ++t) drawers[t].start(states[t], firstOfClass[t]);
  FastLaneDrawers drawer(drawers, in.lanes, in.laneBits);
  PlaneStep<FastLaneDrawers>::run(in, drawer, counts);
  for (int t = 0; t < in.lanes; ++t) draws[t] = drawers[t].taken();
}

std::uint64_t stepPlanesFast(const PlaneStepInput& in, std::uint32_t state,
                             const std::uint32_t (&firstOfClass)[2][3], PlaneStepCounts& counts) {
  FastDrawer drawer(state, firstOfClass);
  PlaneStep<FastDrawer>::run(in, drawer, &counts);
  return drawer.taken();
}
