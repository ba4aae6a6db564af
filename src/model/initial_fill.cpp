/*
 * Writes a run's starting particles into bit planes, with one template serving both kinds of
 * random source. Each site takes its occupancy and species from the draws first and its direction
 * after, so the order of draws fixes the state a seed gives. For a RandomSource outside
 * Emscripten, the draws come from interleaved copies of its state, and the source is then moved on
 * by the number taken.
 */
#include "model/initial_fill.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "model/counted_draws.h"

namespace {

template <class Draws>
std::uint64_t fill(const PlaneShape& shape, std::uint64_t* planes, const RunSettings& settings,
                   const DrawClasses& classes, Draws& source) {
  // Counts what is taken, since rejection makes the canonical fill's number of draws vary.
  CountedDraws<Draws> draws(source);
  const CanonicalCounts wanted = canonicalCounts(shape.rows, shape.cols, settings.density);
  std::uint64_t sitesLeft =
      static_cast<std::uint64_t>(shape.rows) * static_cast<std::uint64_t>(shape.cols);
  auto a = static_cast<std::uint64_t>(wanted.a);
  auto b = static_cast<std::uint64_t>(wanted.b);
  for (int i = 0; i < shape.rows; ++i) {
    for (int j = 0; j < shape.cols; ++j) {
      bool occupied = false;
      Species species = speciesA;
      if (settings.fill == Fill::bernoulli) {
        const std::uint32_t r = draws.next();
        occupied = r < classes.firstEmpty;
        species = r < classes.firstFillB ? speciesA : speciesB;
      } else {
        // The count drawn from still includes this site. As a + b never exceeds the sites left,
        // every particle finds a place: with two sites left and a = b = 1, x is 0 or 1 and both
        // are filled.
        const std::uint64_t x = draws.below(sitesLeft--);
        occupied = x < a + b;
        species = x < a ? speciesA : speciesB;
        if (occupied) --(species == speciesA ? a : b);
      }
      // Drawn before occupancy is tested, so an empty site uses up its direction draw too.
      const Direction direction = classes.directionFor(species, draws.next());
      if (occupied) setSite(shape, planes, i, j, species, direction);
    }
  }
  return draws.taken();
}

// The LCG's draws from eight chains, each jumping eight draws at a time:
// one chain's multiply-add waits for the last, which made the fill of a
// small torus cost a tenth of its run. The source skips the draws taken.
class [[maybe_unused]] InterleavedLcg {
 public:
  // Loads the lanes with the source's next eight states; the source itself does not move.
  explicit InterleavedLcg(const RandomSource& source) {
    std::uint32_t state = source.state();
    for (std::uint32_t& lane : states_) {
      state = advancedState(state);
      lane = state;
    }
  }

  std::uint32_t nextDraw() {
    if (at_ == chains) {
      // Lane 0 goes from the 1st state to the 9th, lane 1 from the 2nd to the 10th, so reading the
      // lanes in turn keeps the generator's own order.
      for (std::uint32_t& lane : states_) lane = eightAhead.apply(lane);
      at_ = 0;
    }
    return drawFromState(states_[at_++]);
  }

 private:
  static constexpr std::size_t chains = 8;
  static constexpr GeneratorJump eightAhead = jumpOver(chains);
  std::uint32_t states_[chains] = {};
  std::size_t at_ = 0;
};

}  // namespace

CanonicalCounts canonicalCounts(int rows, int cols, double density) {
  const auto sites = static_cast<std::int64_t>(rows) * cols;
  const auto each =
      static_cast<std::int64_t>(std::llround(density * static_cast<double>(sites) / 2));
  // A is served first: three sites at density 1 round 1.5 up to 2 each, giving two A and one B.
  const std::int64_t a = std::min(each, sites);
  return {a, std::min(each, sites - a)};
}

std::uint64_t fillPlanes(const PlaneShape& shape, std::uint64_t* planes,
                         const RunSettings& settings, const DrawClasses& classes,
                         RandomSource& draws) {
#ifdef __EMSCRIPTEN__
  // The playground fills one torus at a time and keeps its page small.
  return fill(shape, planes, settings, classes, draws);
#else
  InterleavedLcg interleaved(draws);
  const std::uint64_t taken = fill(shape, planes, settings, classes, interleaved);
  // Without this the caller's next draws would repeat those of the fill.
  draws.skip(taken);
  return taken;
#endif
}

std::uint64_t fillPlanes(const PlaneShape& shape, std::uint64_t* planes,
                         const RunSettings& settings, const DrawClasses& classes,
                         CounterStream& draws) {
  return fill(shape, planes, settings, classes, draws);
}
