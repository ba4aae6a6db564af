#include "python/lattice_bytes.h"

#include <algorithm>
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
  for (int i = 0; i < state.rows; ++i) {
    const std::uint64_t* occupied = state.occupied.data() + static_cast<std::size_t>(i) * words;
    const std::uint64_t* b = state.speciesB.data() + static_cast<std::size_t>(i) * words;
    std::uint8_t* row = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(state.cols);
    for (int j = 0; j < state.cols; j += 8) {
      const int word = j / 64;
      const int shift = j % 64;
      const auto o = static_cast<unsigned>((occupied[word] >> shift) & 0xFFu);
      const auto ob = static_cast<unsigned>((b[word] >> shift) & o);
      // No carries between bytes: each is at most 2.
      const std::uint64_t sites = spread.words[o] + spread.words[ob];
      const auto count = static_cast<std::size_t>(std::min(8, state.cols - j));
      std::memcpy(row + j, &sites, count);
    }
  }
}
