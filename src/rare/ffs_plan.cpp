/*
 * Supplies the defaults and checks for a sampling plan, and the random key of each of its trials.
 * The defaults are plain arithmetic on the torus size and the first interface, and interfaceFault
 * returns the first broken rule as text. trialKey folds the seed, the point and the trial's place
 * into one hash, so a key depends on those values alone and not on the order in which trials run.
 */
#include "rare/ffs_plan.h"

#include <cstring>

// 256 sites give 2; 128 x 128 = 16384 sites need five doublings of 900 (28800) and give 7.
int defaultFfsEvery(std::int64_t sites) {
  int doublings = 0;
  while ((std::int64_t{900} << doublings) < sites) ++doublings;
  return 2 + doublings;
}

// Rounds down: 25 gives 12, and 1 gives 0, which interfaceFault refuses.
std::int64_t defaultBasin(std::int64_t firstInterface) { return firstInterface / 2; }

std::string interfaceFault(const std::vector<std::int64_t>& interfaces, std::int64_t basin,
                           std::int64_t particles, const std::string& where) {
  if (interfaces.empty()) return "--ffs: give at least one interface";
  // Once the order is known to increase, the checks below need only the first and the last
  // interface.
  for (std::size_t k = 1; k < interfaces.size(); ++k) {
    if (interfaces[k] <= interfaces[k - 1]) {
      return "--ffs: the interfaces must increase, " + std::to_string(interfaces[k]) +
             " comes after " + std::to_string(interfaces[k - 1]);
    }
  }
  if (basin < 1 || basin >= interfaces.front()) {
    return "--ffs-basin: " + std::to_string(basin) +
           " must be from 1 to below the first interface " + std::to_string(interfaces.front());
  }
  if (interfaces.back() > particles) {
    return "--ffs: the interface " + std::to_string(interfaces.back()) + " is above the " +
           std::to_string(particles) + " particles of " + where;
  }
  return {};
}

namespace {

// The finalizer of SplitMix64. It is one-to-one and maps 0 to 0, which is why folded adds a
// constant first.
std::uint64_t mixed(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Folds one more value into the hash.
std::uint64_t folded(std::uint64_t hash, std::uint64_t value) {
  return mixed(hash ^ mixed(value + 0x9E3779B97F4A7C15u));
}

}  // namespace

// The order of the values is part of the key, so changing it changes every stream. The interfaces,
// basin, every and trials stay out: raising trials leaves the earlier trials' keys as they were.
std::uint64_t trialKey(const FfsPlan& plan, const FfsPoint& point, int stage, std::uint64_t trial) {
  std::uint64_t hash = mixed(plan.seed);
  for (const std::uint64_t value : {bitsOf(point.settings.density), bitsOf(point.settings.bias),
                                    static_cast<std::uint64_t>(point.settings.rows),
                                    static_cast<std::uint64_t>(point.settings.cols),
                                    static_cast<std::uint64_t>(point.window.warmup),
                                    static_cast<std::uint64_t>(point.window.measure),
                                    static_cast<std::uint64_t>(stage), trial}) {
    hash = folded(hash, value);
  }
  return hash;
}
