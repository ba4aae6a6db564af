#include "model/seed_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>

#include "model/draw_classes.h"

namespace {

constexpr std::uint32_t lowHalf = 1u << 16;
constexpr std::uint32_t drawValues = largestDraw + 1;
constexpr std::uint32_t bit31 = 1u << 31;

constexpr std::uint32_t inverseOf(std::uint32_t odd) {
  std::uint32_t inverse = odd;  // right to 3 bits; each step doubles that
  for (int k = 0; k < 5; ++k) inverse *= 2u - odd * inverse;
  return inverse;
}

// One cell's fill seen from the pivot's state t (below 2^31): the cell's
// draw is in its class exactly when multiplier * t + offset < width. Bits
// 16 to 30 of the cell's state, shifted up by one, are the draw in the top
// bits, so the class interval [low, low + w) of draws becomes one unsigned
// comparison after subtracting low << 17.
struct CellTest {
  std::uint32_t multiplier = 0;
  std::uint32_t offset = 0;
  std::uint32_t width = 0;

  bool passes(std::uint32_t t) const { return multiplier * t + offset < width; }
};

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

// The search over the states of the pivot cell (the rarest class): for
// each value h of its draw and every low half l, t = h * 2^16 + l, and the
// other cells are tested rarest first on the survivors of the cell before.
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
    if (order.empty() || intervals[order.front()].width == 0) {
      impossible_ = true;
      return;
    }
    const std::size_t pivot = order.front();
    pivotDraws_ = intervals[pivot];
    const GeneratorJump toPivot = jumpOver(2 * pivot + 1);
    fromPivot_ = {inverseOf(toPivot.multiplier),
                  0u - inverseOf(toPivot.multiplier) * toPivot.increment};
    for (std::size_t k = 1; k < order.size(); ++k) {
      const Interval draws = intervals[order[k]];
      if (draws.width == drawValues) continue;  // any draw will do
      const GeneratorJump toCell = fromPivot_.then(jumpOver(2 * order[k] + 1));
      tests_.push_back(
          {2 * toCell.multiplier, 2 * toCell.increment - (draws.low << 17), draws.width << 17});
    }
  }

  std::vector<std::uint32_t> run(unsigned threads) {
    if (impossible_) return {};
    std::atomic<std::uint32_t> next{0};
    std::mutex foundLock;
    std::vector<std::uint32_t> found;
    const auto work = [&] {
      std::vector<std::uint32_t> mine;
      std::vector<std::uint32_t> survivors(lowHalf);
      std::array<std::uint8_t, lowHalf> passed{};
      for (std::uint32_t k = next++; k < pivotDraws_.width; k = next++)
        searchBlock(pivotDraws_.low + k, passed, survivors, mine);
      const std::lock_guard<std::mutex> lock(foundLock);
      found.insert(found.end(), mine.begin(), mine.end());
    };
    std::vector<std::thread> pool;
    for (unsigned k = 1; k < threads; ++k) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  void searchBlock(std::uint32_t draw, std::array<std::uint8_t, lowHalf>& passed,
                   std::vector<std::uint32_t>& survivors, std::vector<std::uint32_t>& found) const {
    const std::uint32_t base = draw << 16;
    // The three rarest cells after the pivot over the whole block, in a loop
    // without branches that the compiler vectorizes; a cell that takes any
    // draw stands in where there are fewer. Then the few survivors, eight
    // at a time, skipping the words where none survived.
    const CellTest anyDraw{0, 0, 1};
    const CellTest first = !tests_.empty() ? tests_[0] : anyDraw;
    const CellTest second = tests_.size() > 1 ? tests_[1] : anyDraw;
    const CellTest third = tests_.size() > 2 ? tests_[2] : anyDraw;
    // Each cell's value grows by its multiplier from one l to the next: an
    // addition, where a vector multiply would cost several instructions.
    std::uint32_t value1 = first.offset + first.multiplier * base;
    std::uint32_t value2 = second.offset + second.multiplier * base;
    std::uint32_t value3 = third.offset + third.multiplier * base;
    for (std::uint32_t l = 0; l < lowHalf; ++l) {
      const bool kept = (value1 < first.width) & (value2 < second.width) & (value3 < third.width);
      passed[l] = static_cast<std::uint8_t>(kept);
      value1 += first.multiplier;
      value2 += second.multiplier;
      value3 += third.multiplier;
    }
    std::size_t count = 0;
    for (std::uint32_t word = 0; word < lowHalf; word += 8) {
      std::uint64_t any = 0;
      std::memcpy(&any, &passed[word], sizeof any);
      if (any == 0) continue;
      for (std::uint32_t l = word; l < word + 8; ++l) {
        survivors[count] = base + l;
        count += passed[l];
      }
    }
    constexpr std::size_t firstLeft = 3;
    for (std::size_t k = firstLeft; k < tests_.size() && count > 0; ++k) {
      const CellTest test = tests_[k];
      std::size_t kept = 0;
      for (std::size_t j = 0; j < count; ++j) {
        survivors[kept] = survivors[j];
        kept += static_cast<std::size_t>(test.passes(survivors[j]));
      }
      count = kept;
    }
    for (std::size_t j = 0; j < count; ++j)
      found.push_back(fromPivot_.apply(survivors[j]) & ~bit31);
  }

  bool impossible_ = false;
  Interval pivotDraws_;
  GeneratorJump fromPivot_;
  std::vector<CellTest> tests_;
};

}  // namespace

std::vector<std::uint32_t> seedsOfFill(const std::vector<FillClass>& sites, double density,
                                       unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  return Search(sites, density).run(threads);
}
