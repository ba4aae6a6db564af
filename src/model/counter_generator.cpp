#include "model/counter_generator.h"

namespace {

// SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t finalised(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

std::uint64_t CounterGenerator::phaseKey(std::uint64_t phase) const {
  // The offset by one keeps key 0 of phase 0 away from the finaliser's fixed point 0.
  return finalised((key_ + 1) * 0x9E3779B97F4A7C15u + phase);
}

CounterKeys CounterGenerator::rowKeysOf(std::uint64_t phaseKey, std::uint32_t row) {
  const std::uint64_t z = finalised(phaseKey ^ ((std::uint64_t{row} + 1) * 0xD1B54A32D192ED03u));
  return {static_cast<std::uint32_t>(z), static_cast<std::uint32_t>(z >> 32)};
}
