#include "python/lattice_bytes.h"

#include <array>
#include <cstring>

namespace {

// Eight bits as eight bytes of 0 or 1, bit k in byte k, whatever the byte
// order of the machine: built as bytes and read back as a word.
struct SpreadTable {
  std::array<std::uint64_t, 256> words{};

  SpreadTable() {
    for (unsigned bits = 0; bits < 256; ++bits) {
      std::array<std::uint8_t, 8> bytes{};
      for (unsigned k = 0; k < 8; ++k) bytes[k] = static_cast<std::uint8_t>((bits >> k) & 1u);
      std::memcpy(&words[bits], bytes.data(), 8);
    }
  }
};

const SpreadTable spread;

}  // namespace

void writeSiteBytes(const OccupancyBits& state, std::uint8_t* out) {
  static_assert(siteA == 1 && siteB == 2, "a site's byte is occupied + B");
  const auto words = static_cast<std::size_t>(state.words);
  const int fullChunks = state.cols / 8;
  for (int i = 0; i < state.rows; ++i) {
    const std::uint64_t* occupied = state.occupied.data() + static_cast<std::size_t>(i) * words;
    const std::uint64_t* b = state.speciesB.data() + static_cast<std::size_t>(i) * words;
    std::uint8_t* row = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(state.cols);
    const auto sitesAt = [&](int j) {
      const std::uint64_t o = (occupied[j / 64] >> (j % 64)) & 0xFFu;
      const std::uint64_t ob = (b[j / 64] >> (j % 64)) & o;
      // No carries between bytes: each is at most 2.
      return spread.words[o] + spread.words[ob];
    };
    // Whole chunks of eight with a fixed-size copy, which compiles to one store.
    for (int chunk = 0; chunk < fullChunks; ++chunk) {
      const std::uint64_t sites = sitesAt(8 * chunk);
      std::memcpy(row + 8 * chunk, &sites, 8);
    }
    if (state.cols % 8 != 0) {
      const std::uint64_t sites = sitesAt(8 * fullChunks);
      std::memcpy(row + 8 * fullChunks, &sites, static_cast<std::size_t>(state.cols % 8));
    }
  }
}

PackedState packedStateOf(const std::uint8_t* sites, std::int64_t count) {
  PackedState state(static_cast<std::size_t>((count + 3) / 4), 0);
  for (std::int64_t k = 0; k < count; ++k) {
    std::uint8_t& byte = state[static_cast<std::size_t>(k / 4)];
    byte = static_cast<std::uint8_t>(byte | (sites[k] << (2 * (k % 4))));
  }
  return state;
}

OccupancyBits occupancyOf(const std::uint8_t* sites, int rows, int cols) {
  OccupancyBits bits = OccupancyBits::empty(rows, cols);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const std::uint8_t site = sites[std::int64_t{i} * cols + j];
      if (site != emptySite) bits.set(i, j, site == siteB);
    }
  }
  return bits;
}
