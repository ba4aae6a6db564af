#pragma once

#include <cstdint>

#include "model/counter_constants.h"

// A counter-based generator: the draw of a site is a hash of the run's key,
// the phase of the run and the site, so draws need no order, have no period
// to exhaust and can be computed for all sites of a step at once.
//
// Phase 0 is the construction of the lattice, read as one stream of draws
// (draw n sits at row n / 2^31, column n mod 2^31); phase t + 1 is the step
// after sweep t, where the particle at (i, j) takes the draw of (i, j).
//
// Each (phase, row) gets two 32-bit keys from the SplitMix64 finaliser of
// the key, the phase and the row. Within a row, the columns 2p and 2p + 1
// share the 32-bit hash of p: a two-round multiply-xorshift mix of p plus
// the first key, with the second key xored in between the rounds. Column 2p
// takes its bits 0-14, column 2p + 1 its bits 16-30, so each draw is a
// 15-bit number 0 to 32767 like the LCG's, and DrawClasses classifies it the
// same way.
struct CounterKeys {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};

constexpr std::uint32_t counterPairHash(CounterKeys keys, std::uint32_t pair) {
  std::uint32_t x = pair + keys.first;
  x ^= x >> 16;
  x *= counterFirstMultiplier;
  x ^= x >> 15;
  x ^= keys.second;
  x *= counterSecondMultiplier;
  x ^= x >> 16;
  return x;
}

constexpr std::uint32_t counterDrawOf(CounterKeys keys, std::uint32_t col) {
  return (counterPairHash(keys, col >> 1) >> (16 * (col & 1u))) & counterDrawMask;
}

class CounterGenerator {
 public:
  CounterGenerator() = default;
  // A run's key is its 32-bit seed; a rare-event trial takes a 64-bit key of
  // its own, and a key below 2^32 gives the seed's draws.
  explicit CounterGenerator(std::uint64_t key) : key_(key) {}

  std::uint64_t key() const { return key_; }
  // The keys of every row of a phase come from the phase's own key.
  std::uint64_t phaseKey(std::uint64_t phase) const;
  static CounterKeys rowKeysOf(std::uint64_t phaseKey, std::uint32_t row);
  CounterKeys rowKeys(std::uint64_t phase, std::uint32_t row) const {
    return rowKeysOf(phaseKey(phase), row);
  }
  std::uint32_t draw(std::uint64_t phase, std::uint32_t row, std::uint32_t col) const {
    return counterDrawOf(rowKeys(phase, row), col);
  }

 private:
  std::uint64_t key_ = 0;
};

// The construction's draws of phase 0, one after the other, with the same
// nextDraw() as the LCG's RandomSource so that the fill code takes either.
class CounterStream {
 public:
  explicit CounterStream(const CounterGenerator& generator)
      : generator_(generator), keys_(generator.rowKeys(0, 0)) {}

  std::uint32_t nextDraw() {
    const auto col = static_cast<std::uint32_t>(next_ & streamRowMask);
    const std::uint32_t r = counterDrawOf(keys_, col);
    ++next_;
    if ((next_ & streamRowMask) == 0)
      keys_ = generator_.rowKeys(0, static_cast<std::uint32_t>(next_ >> 31));
    return r;
  }

 private:
  static constexpr std::uint64_t streamRowMask = (std::uint64_t{1} << 31) - 1;

  CounterGenerator generator_;
  CounterKeys keys_;
  std::uint64_t next_ = 0;
};
