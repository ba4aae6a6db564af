#pragma once

#include <cstdint>

// The draws of a run's generator (the LCG or a counter stream: anything with
// nextDraw() giving 15 bits), counted, so that a fill or an edit can say how
// many it took; and a uniform whole number below m made of them.
template <class Draws>
class CountedDraws {
 public:
  explicit CountedDraws(Draws& draws) : draws_(draws) {}

  std::uint32_t next() {
    ++taken_;
    return draws_.nextDraw();
  }
  // Uniform below m > 0 from three draws (45 bits), drawing again when they
  // fall in the span's incomplete end, so that no value is favoured.
  std::uint64_t below(std::uint64_t m) {
    constexpr std::uint64_t span = std::uint64_t{1} << 45;
    const std::uint64_t limit = span - span % m;
    for (;;) {
      const std::uint64_t x =
          (std::uint64_t{next()} << 30) | (std::uint64_t{next()} << 15) | next();
      if (x < limit) return x % m;
    }
  }
  std::uint64_t taken() const { return taken_; }

 private:
  Draws& draws_;
  std::uint64_t taken_ = 0;
};
