#include "model/seed_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>

#include "model/draw_classes.h"
#include "model/worker_threads.h"

namespace {

constexpr std::uint32_t lowHalf = 1u << 16;
constexpr std::uint32_t drawValues = largestDraw + 1;  // 2^15
constexpr std::uint32_t drawMask = drawValues - 1;
constexpr std::uint32_t bit31 = 1u << 31;

constexpr std::uint32_t inverseOf(std::uint32_t odd) {
  std::uint32_t inverse = odd;  // right to 3 bits; each step doubles that
  for (int k = 0; k < 5; ++k) inverse *= 2u - odd * inverse;
  return inverse;
}

struct Interval {
  std::uint32_t low = 0;
  std::uint32_t width = 0;
};

Interval classInterval(FillClass fill, const DrawClasses& classes) {
  switch (fill) {
    case FillClass::a:
      return {0, classes.firstFillB};
    case FillClass::b:
      return {classes.firstFillB, classes.firstEmpty - classes.firstFillB};
    case FillClass::empty:
      break;
  }
  return {classes.firstEmpty, drawValues - classes.firstEmpty};
}

// One cell seen from the pivot's state t = h * 2^16 + l, h its draw: the
// cell's state is multiplier * t + increment. For a fixed l, the cell's
// draw is (m * h + e(l)) mod 2^15, m the multiplier's low bits (odd) and
// e(l) the draw of multiplier * l + increment, because h * 2^16 only adds
// to the bits above the low half. So the h that put the cell in its class
// are one fixed set of h, turned by an offset that depends on l alone:
// bit h of `rotated` is whether m * h mod 2^15 lies in [0, width), and the
// cell accepts h exactly when bit h + offset(l) of it is set.
class CellTest {
 public:
  CellTest(GeneratorJump toCell, Interval draws)
      : jump_(toCell), draws_(draws), inverse_(inverseOf(toCell.multiplier) & drawMask) {}

  bool passes(std::uint32_t t) const {
    return (((jump_.apply(t) >> 16) - draws_.low) & drawMask) < draws_.width;
  }
  std::uint32_t offset(std::uint32_t l) const {
    const std::uint32_t e = jump_.apply(l) >> 16;
    return (inverse_ * (e - draws_.low)) & drawMask;
  }
  // The set over h, written twice and a word more so that any 64 bits from
  // an offset below 2^16 can be read without wrapping.
  std::vector<std::uint64_t> rotatedSet() const {
    std::vector<std::uint64_t> words(2 * drawValues / 64 + 2, 0);
    for (std::uint32_t h = 0; h < 2 * drawValues + 64; ++h) {
      if (((jump_.multiplier * h) & drawMask) < draws_.width) words[h / 64] |= 1ull << (h % 64);
    }
    return words;
  }

 private:
  GeneratorJump jump_;
  Interval draws_;
  std::uint32_t inverse_ = 0;
};

// Cells tested as sets of h per low half l, before the rest are tested one
// candidate at a time: enough to leave about two candidates per word of
// the pivot's class, as many as a wide class (an empty site at density
// 0.1 keeps 9 draws in 10) needs.
constexpr std::size_t mostSetTests = 64;

// The search over the states t of the pivot cell (the rarest class): for
// each low half l, the h of the pivot's class as a bit set, narrowed by
// the rarest cells' sets; the few h left are tested against the rest.
class Search {
 public:
  Search(const std::vector<FillClass>& sites, double density) {
    const DrawClasses classes = DrawClasses::of(density, bias);
    std::vector<std::size_t> order(sites.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<Interval> intervals;
    intervals.reserve(sites.size());
    for (const FillClass fill : sites) intervals.push_back(classInterval(fill, classes));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return intervals[x].width < intervals[y].width;
    });
    if (order.empty() || intervals[order.front()].width == 0) return;
    const std::size_t pivot = order.front();
    const Interval pivotDraws = intervals[pivot];
    firstWord_ = pivotDraws.low / 64;
    words_ = (pivotDraws.low + pivotDraws.width - 1) / 64 - firstWord_ + 1;
    pivotSet_.assign(words_, ~0ull);
    pivotSet_.front() &= ~0ull << (pivotDraws.low % 64);
    const std::uint32_t end = pivotDraws.low + pivotDraws.width;
    if (end % 64 != 0) pivotSet_.back() &= ~0ull >> (64 - end % 64);
    const GeneratorJump toPivot = jumpOver(2 * pivot + 1);
    fromPivot_ = {inverseOf(toPivot.multiplier),
                  0u - inverseOf(toPivot.multiplier) * toPivot.increment};
    double expected = pivotDraws.width;
    for (std::size_t k = 1; k < order.size(); ++k) {
      const Interval draws = intervals[order[k]];
      if (draws.width == drawValues) continue;  // any draw will do
      tests_.emplace_back(fromPivot_.then(jumpOver(2 * order[k] + 1)), draws);
      if (expected > 0.25 * static_cast<double>(words_) && sets_.size() < mostSetTests) {
        sets_.push_back(tests_.back().rotatedSet());
        expected *= static_cast<double>(draws.width) / drawValues;
      }
    }
  }

  SeedSearch run(unsigned threads) {
    SeedSearch result;
    if (words_ == 0) return result;
    std::atomic<std::uint32_t> next{0};
    std::mutex foundLock;
    const auto work = [&] {
      SeedSearch mine;
      std::vector<std::uint64_t> candidates(words_);
      constexpr std::uint32_t block = 64;
      for (std::uint32_t from = next.fetch_add(block); from < lowHalf;
           from = next.fetch_add(block)) {
        for (std::uint32_t l = from; l < from + block; ++l) searchLow(l, candidates, mine);
      }
      const std::lock_guard<std::mutex> lock(foundLock);
      result.seeds.insert(result.seeds.end(), mine.seeds.begin(), mine.seeds.end());
      result.candidates += mine.candidates;
    };
    std::vector<std::thread> pool = startThreads(threads - 1, work);
    work();
    for (std::thread& thread : pool) thread.join();
    std::sort(result.seeds.begin(), result.seeds.end());
    return result;
  }

 private:
  // Every t = h * 2^16 + l with h of the pivot's class.
  void searchLow(std::uint32_t l, std::vector<std::uint64_t>& candidates, SeedSearch& found) const {
    std::copy(pivotSet_.begin(), pivotSet_.end(), candidates.begin());
    for (std::size_t k = 0; k < sets_.size(); ++k) {
      if (!narrow(candidates, sets_[k], tests_[k].offset(l))) return;
    }
    std::uint64_t tested = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      for (std::uint64_t bits = candidates[w]; bits != 0; bits &= bits - 1) {
        const std::uint32_t h = (firstWord_ + static_cast<std::uint32_t>(w)) * 64 +
                                static_cast<std::uint32_t>(__builtin_ctzll(bits));
        const std::uint32_t t = h << 16 | l;
        ++tested;
        std::size_t k = sets_.size();
        while (k < tests_.size() && tests_[k].passes(t)) ++k;
        if (k == tests_.size()) found.seeds.push_back(fromPivot_.apply(t) & ~bit31);
      }
    }
    found.candidates += tested;
  }

  // Keeps the candidates that the cell's set, turned by `offset`, accepts;
  // false when none is left. The loop has no branches, for the vectorizer.
  bool narrow(std::vector<std::uint64_t>& candidates, const std::vector<std::uint64_t>& set,
              std::uint32_t offset) const {
    const std::uint32_t from = firstWord_ * 64 + offset;
    const std::uint64_t* __restrict low = set.data() + from / 64;
    const std::uint64_t* __restrict high = low + 1;
    std::uint64_t* __restrict kept = candidates.data();
    const unsigned shift = from % 64;
    const std::size_t words = words_;
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < words; ++w) {
      kept[w] &= (low[w] >> shift) | ((high[w] << 1) << (63 - shift));
      any |= kept[w];
    }
    return any != 0;
  }

  std::uint32_t firstWord_ = 0;
  std::size_t words_ = 0;  // 0 when no seed can give the lattice
  std::vector<std::uint64_t> pivotSet_;
  GeneratorJump fromPivot_;
  std::vector<CellTest> tests_;
  std::vector<std::vector<std::uint64_t>> sets_;  // of the first tests
};

}  // namespace

SeedSearch searchSeeds(const std::vector<FillClass>& sites, double density, unsigned threads) {
  return Search(sites, density).run(std::max(1u, threads));
}

std::vector<std::uint32_t> seedsOfFill(const std::vector<FillClass>& sites, double density,
                                       unsigned threads) {
  return searchSeeds(sites, density, threads).seeds;
}
