// Forward flux sampling: the same bytes on any thread count, the rate
// against brute force on a tiny torus that jams fast, and the estimate's
// arithmetic on hand-made counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/bit_planes.h"
#include "model/compact_lattice.h"
#include "rare/ffs_estimate.h"
#include "rare/ffs_pilot.h"
#include "rare/ffs_plan.h"
#include "rare/ffs_point.h"
#include "rare/ffs_sampler.h"
#include "rare/stage_file.h"
#include "rare/stage_store.h"
#include "support/temp_folder.h"

namespace {

// 52 particles on 16 x 16 at bias 0.9: a jam of 30 forms after about 6000
// steps, exponentially distributed, so brute force sees hundreds of them in
// a second while the free state is a steady gas (its largest cluster about 8).
FfsPoint tinyPoint() {
  FfsPoint point;
  point.settings.rows = 16;
  point.settings.cols = 16;
  point.settings.density = 0.2;
  point.settings.bias = 0.9;
  point.settings.fill = Fill::canonical;
  point.settings.generator = Generator::counter;
  point.window = {200, 4000};
  return point;
}

FfsPlan tinyPlan(std::int64_t trials) {
  FfsPlan plan;
  plan.interfaces = {12, 16, 20, 25, 30};
  plan.basin = 8;
  plan.trials = trials;
  plan.every = 2;
  plan.seed = 1700000000;
  return plan;
}

FfsPointRun sampled(const FfsPlan& plan, const FfsPoint& point, int threads,
                    const StageStore* store = nullptr) {
  const std::atomic<bool> stop{false};
  std::string error;
  std::optional<FfsPointRun> run = runFfsPoint(
      plan, point, threads, [](std::uint64_t) {}, stop, store, error);
  EXPECT_TRUE(run.has_value()) << error;
  return run ? *run : FfsPointRun();
}

void expectSame(const FfsPointRun& a, const FfsPointRun& b) {
  EXPECT_EQ(a.measured.free.runs, b.measured.free.runs);
  EXPECT_EQ(a.measured.free.crossings, b.measured.free.crossings);
  EXPECT_EQ(a.measured.free.siteSteps, b.measured.free.siteSteps);
  ASSERT_EQ(a.measured.stages.size(), b.measured.stages.size());
  for (std::size_t s = 0; s < a.measured.stages.size(); ++s) {
    EXPECT_EQ(a.measured.stages[s].trials, b.measured.stages[s].trials);
    EXPECT_EQ(a.measured.stages[s].successes, b.measured.stages[s].successes);
    EXPECT_EQ(a.measured.stages[s].steps, b.measured.stages[s].steps);
  }
  EXPECT_EQ(a.measured.ancestors, b.measured.ancestors);
  ASSERT_EQ(a.kept.back().size(), b.kept.back().size());
  for (std::size_t k = 0; k < a.kept.back().size(); ++k) {
    EXPECT_EQ(a.kept.back()[k].planes, b.kept.back()[k].planes);
    EXPECT_EQ(a.kept.back()[k].ancestor, b.kept.back()[k].ancestor);
  }
}

TEST(Threads, ForwardFluxIsTheSameOnAnyThreadCount) {
  const FfsPlan plan = tinyPlan(30);
  const FfsPointRun one = sampled(plan, tinyPoint(), 1);
  for (const int threads : {3, 8}) expectSame(sampled(plan, tinyPoint(), threads), one);
  EXPECT_EQ(one.measured.stages.size(), 4u);
  EXPECT_GE(one.measured.free.crossings, 30);
}

// A kept state is reached again exactly, and a trial's stream is its own:
// from one state, another key gives another path.
TEST(ForwardFlux, AKeptStateRestartsExactly) {
  const FfsPoint point = tinyPoint();
  CompactLattice torus(point.settings, std::uint64_t{99});
  for (int t = 0; t < 30; ++t) torus.sweep();
  const std::vector<std::uint64_t> kept = torus.planes();
  const auto pathFrom = [&](std::uint64_t key) {
    CompactLattice copy(point.settings, std::uint64_t{5});
    copy.restartFrom(kept, key);
    for (int t = 0; t < 20; ++t) copy.sweep();
    return copy.planes();
  };
  EXPECT_EQ(pathFrom(7), pathFrom(7));
  EXPECT_NE(pathFrom(7), pathFrom(8));
  const FfsPlan plan = tinyPlan(1);
  EXPECT_NE(trialKey(plan, point, 1, 0), trialKey(plan, point, 1, 1));
  EXPECT_NE(trialKey(plan, point, 1, 0), trialKey(plan, point, 2, 0));
  FfsPoint denser = point;
  denser.settings.density = 0.26;
  EXPECT_NE(trialKey(plan, point, 1, 0), trialKey(plan, denser, 1, 0));
}

// Brute force of the same event: free runs after the warm-up until the
// largest cluster, seen every `every` steps, reaches the last interface;
// first passages over the site-steps at risk, a Poisson count.
struct BruteForce {
  double rate = 0;
  double low = 0;
  double high = 0;
  std::int64_t events = 0;
};

BruteForce bruteForce(const FfsPlan& plan, const FfsPoint& point, int runs) {
  const double sites = static_cast<double>(point.settings.rows) * point.settings.cols;
  double exposure = 0;
  BruteForce result;
  for (int r = 0; r < runs; ++r) {
    CompactLattice torus(point.settings, std::uint64_t{1} << 40 | static_cast<std::uint64_t>(r));
    for (int t = 0; t < point.window.warmup; ++t) torus.sweep();
    for (int t = 1; t <= 40000; ++t) {
      torus.sweep();
      if (t % plan.every != 0) continue;
      if (orderParameterOf(torus) >= plan.interfaces.back()) {
        ++result.events;
        exposure += sites * t;
        break;
      }
      if (t == 40000) exposure += sites * t;
    }
  }
  result.rate = static_cast<double>(result.events) / exposure;
  const double spread = std::exp(1.96 / std::sqrt(static_cast<double>(result.events)));
  result.low = result.rate / spread;
  result.high = result.rate * spread;
  return result;
}

TEST(ForwardFlux, AgreesWithBruteForceWhereBothRun) {
  const FfsPlan plan = tinyPlan(4000);
  const FfsPoint point = tinyPoint();
  const FfsEstimate ffs = estimateOf(sampled(plan, point, 6).measured);
  const BruteForce brute = bruteForce(plan, point, 300);
  ASSERT_TRUE(ffs.rate.has_value());
  ASSERT_GE(brute.events, 290);
  EXPECT_LT(ffs.rate->low, brute.high);
  EXPECT_GT(ffs.rate->high, brute.low);
  // Intervals of a few tens of percent, so that the overlap means something.
  EXPECT_LT(ffs.rate->high / ffs.rate->low, 1.5);
  EXPECT_GT(ffs.ancestors, 100);
  std::printf("ffs %g (%g to %g), %lld ancestors; brute force %g (%g to %g), %lld jams\n",
              ffs.rate->value, ffs.rate->low, ffs.rate->high, static_cast<long long>(ffs.ancestors),
              brute.rate, brute.low, brute.high, static_cast<long long>(brute.events));
}

// The pilot places interfaces from above the free state's basin up to the
// end asked for, each crossed by about a third of its pilot trials; on any
// thread count the same.
TEST(ForwardFlux, APilotPlacesTheInterfaces) {
  FfsPlan plan = tinyPlan(1);
  plan.interfaces.clear();
  plan.basin = 0;
  const std::atomic<bool> stop{false};
  std::string error;
  const std::optional<FfsPilot> pilot = pilotOf(plan, tinyPoint(), false, 30, 4, stop, error);
  ASSERT_TRUE(pilot.has_value()) << error;
  // The gas's largest cluster is about 7; a jam of 30 is the end.
  EXPECT_GE(pilot->basin, 6);
  EXPECT_LE(pilot->basin, 10);
  ASSERT_GE(pilot->interfaces.size(), 3u);
  EXPECT_GT(pilot->interfaces.front(), pilot->basin);
  EXPECT_EQ(pilot->interfaces.back(), 30);
  EXPECT_TRUE(std::is_sorted(pilot->interfaces.begin(), pilot->interfaces.end(),
                             [](std::int64_t a, std::int64_t b) { return a <= b; }));
  for (const double reached : pilot->reached) {
    EXPECT_GT(reached, 0.1);
    EXPECT_LT(reached, 0.7);
  }
  const std::optional<FfsPilot> again = pilotOf(plan, tinyPoint(), false, 30, 1, stop, error);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->interfaces, pilot->interfaces);
  EXPECT_EQ(again->reached, pilot->reached);
}

// Hand-made counts: Phi_0 = 100 crossings over 10^6 site-steps, then P =
// 0.5 and 0.2 of 100 trials each. Relative variance 1/100 + 0.5/(0.5 100)
// + 0.8/(0.2 100) = 0.06, so the interval is the rate times or over
// exp(1.96 sqrt 0.06) = 1.61622.
FfsMeasured handMade(std::int64_t lastSuccesses) {
  FfsMeasured m;
  m.interfaces = {10, 20, 30};
  m.free.runs = 7;
  m.free.crossings = 100;
  m.free.siteSteps = 1e6;
  m.stages = {{100, 50, 0, 0}, {100, lastSuccesses, 0, 0}};
  m.ancestors = {100, 40, lastSuccesses > 0 ? 12 : 0};
  return m;
}

TEST(ForwardFlux, RateIntervalCommittorAndCriticalNucleus) {
  const FfsEstimate e = estimateOf(handMade(20));
  ASSERT_TRUE(e.rate.has_value());
  EXPECT_NEAR(e.rate->value, 1e-5, 1e-15);
  EXPECT_NEAR(e.rate->high / e.rate->value, 1.61622, 1e-5);
  EXPECT_NEAR(e.rate->value / e.rate->low, 1.61622, 1e-5);
  EXPECT_EQ(e.ancestors, 12);
  ASSERT_EQ(e.interfaces.size(), 3u);
  EXPECT_NEAR(e.interfaces[0].committor->value, 0.1, 1e-12);
  EXPECT_NEAR(e.interfaces[1].committor->value, 0.2, 1e-12);
  EXPECT_EQ(e.interfaces[2].committor->value, 1);
  // log p_B from log 0.2 at 20 to 0 at 30 crosses log 1/2 at 20 + 10 ln 2.5 / ln 5.
  ASSERT_TRUE(e.critical.has_value());
  EXPECT_NEAR(e.critical->value, 25.6932, 1e-4);
  EXPECT_LT(e.critical->low, e.critical->value);
  EXPECT_GT(e.critical->high, e.critical->value);
  EXPECT_FALSE(e.rateBound.has_value());
}

// The bootstrap over ancestors: the last stage's successes spread over ten
// ancestors give an interval of a factor 2 or so; the same counts from one
// lucky ancestor give one down to 0, where the standard one stays as narrow.
TEST(ForwardFlux, TheBootstrapOverAncestorsWidensWhenTheyAreFew) {
  FfsMeasured spread = handMade(20);
  FfsMeasured lucky = handMade(20);
  std::vector<KeptState> crossings(100);
  for (std::size_t k = 0; k < crossings.size(); ++k) crossings[k].ancestor = k;
  for (FfsMeasured* m : {&spread, &lucky}) {
    m->trialsByAncestor = {trialsByAncestorOf(crossings, 100), {}};
    m->successesByAncestor = {{}, {}};
  }
  // Stage 1: 50 successes, one from each even ancestor; stage 2 from those.
  std::vector<KeptState> half;
  for (std::uint64_t a = 0; a < 100; a += 2) half.push_back({{}, a});
  spread.successesByAncestor[0] = countByAncestor(half);
  spread.trialsByAncestor[1] = trialsByAncestorOf(half, 100);
  std::vector<KeptState> fifth;
  for (std::uint64_t a = 0; a < 100; a += 10) fifth.push_back({{}, a}), fifth.push_back({{}, a});
  spread.successesByAncestor[1] = countByAncestor(fifth);
  // The same counts, every success of stage 2 from ancestor 0.
  lucky.successesByAncestor[0] = spread.successesByAncestor[0];
  lucky.trialsByAncestor[1] = spread.trialsByAncestor[1];
  lucky.successesByAncestor[1] = {{0, 20}};
  const FfsEstimate even = estimateOf(spread);
  const FfsEstimate one = estimateOf(lucky);
  ASSERT_TRUE(even.bootstrap && one.bootstrap);
  EXPECT_EQ(even.rate->low, one.rate->low);
  EXPECT_NEAR(even.bootstrap->value, 1e-5, 1e-15);
  EXPECT_GT(even.bootstrap->low, 0.4e-5);
  EXPECT_LT(even.bootstrap->high, 2.5e-5);
  EXPECT_EQ(one.bootstrap->low, 0);
  EXPECT_GT(one.bootstrap->high, 2.5e-5);
  EXPECT_FALSE(estimateOf(handMade(20)).bootstrap.has_value());
}

// Perfectly correlated trials: ten stage-0 crossings, 100 trials each at
// stage 1 (half succeed, 50 states per ancestor), and at stage 2 the
// descendants of ancestors 0 to 3 all succeed and the others all fail. The
// 1000 trials of stage 2 are then ten all-or-nothing lineages: P_2 = 0.4 is
// a share of ten, spread sqrt(0.24 / 10) = 0.155 (95% about 0.1 to 0.7),
// where the binomial over 1000 claims 0.0155. So p_B(20) = 0.4 and
// lambda* = 20 + 10 ln 1.25 / ln 2.5 = 22.435 must carry wide intervals.
FfsMeasured allOrNothing() {
  FfsMeasured m;
  m.interfaces = {10, 20, 30};
  m.free.runs = 1;
  m.free.crossings = 10;
  m.free.siteSteps = 1e6;
  m.stages = {{1000, 500, 0, 0}, {1000, 400, 0, 0}};
  m.ancestors = {10, 10, 4};
  std::vector<KeptState> crossings(10);
  std::vector<KeptState> halfOfEach;
  std::vector<KeptState> firstFour;
  for (std::uint64_t a = 0; a < 10; ++a) {
    crossings[a].ancestor = a;
    for (int k = 0; k < 50; ++k) halfOfEach.push_back({{}, a});
  }
  for (std::uint64_t a = 0; a < 4; ++a)
    for (int k = 0; k < 100; ++k) firstFour.push_back({{}, a});
  m.trialsByAncestor = {trialsByAncestorOf(crossings, 1000), trialsByAncestorOf(halfOfEach, 1000)};
  m.successesByAncestor = {countByAncestor(halfOfEach), countByAncestor(firstFour)};
  return m;
}

TEST(ForwardFlux, CorrelatedTrialsWidenTheCommittorAndTheCriticalNucleus) {
  FfsMeasured unknown = allOrNothing();
  unknown.trialsByAncestor.clear();
  unknown.successesByAncestor.clear();
  const FfsEstimate binomial = estimateOf(unknown);
  const FfsEstimate bootstrap = estimateOf(allOrNothing());
  for (const FfsEstimate* e : {&binomial, &bootstrap}) {
    ASSERT_TRUE(e->interfaces[1].committor && e->critical);
    EXPECT_NEAR(e->interfaces[1].committor->value, 0.4, 1e-12);
    EXPECT_NEAR(e->interfaces[0].committor->value, 0.2, 1e-12);
    EXPECT_NEAR(e->critical->value, 22.435, 1e-3);
    EXPECT_EQ(e->interfaces[2].committor->low, 1);
  }
  // The binomial interval: within 0.04 of 0.4, four times too narrow.
  const Bounded& narrow = *binomial.interfaces[1].committor;
  EXPECT_GT(narrow.low, 0.36);
  EXPECT_LT(narrow.high, 0.44);
  EXPECT_GT(binomial.critical->low, 21.5);
  EXPECT_LT(binomial.critical->high, 23.5);
  // The bootstrap's: a share of ten lineages, 0.1 to 0.7 or so; lambda*
  // from the first interface past 1/2 (a share of 0.5 or more) to 27 (0.1).
  const Bounded& wide = *bootstrap.interfaces[1].committor;
  EXPECT_LE(wide.low, 0.2);
  EXPECT_GE(wide.high, 0.6);
  EXPECT_LE(bootstrap.interfaces[0].committor->low, 0.1);
  EXPECT_GE(bootstrap.interfaces[0].committor->high, 0.3);
  EXPECT_LE(bootstrap.critical->low, 20);
  EXPECT_GE(bootstrap.critical->high, 25);
  EXPECT_LE(bootstrap.critical->high, 30);
}

// No success at the last stage: no rate, a 95% bound from the flux reached
// (5e-5 times exp(1.96 sqrt 0.02) = 6.5966e-5) and P below 1 - 0.05^(1/100)
// = 0.029513; no crossing at all: -ln 0.05 over the site-steps.
TEST(ForwardFlux, NoSuccessGivesAnUpperBoundAndNoRate) {
  const FfsEstimate e = estimateOf(handMade(0));
  EXPECT_FALSE(e.rate.has_value());
  EXPECT_EQ(e.stoppedAt, 2);
  ASSERT_TRUE(e.rateBound.has_value());
  EXPECT_NEAR(*e.rateBound, 6.5966e-5 * 0.029513, 2e-9);
  EXPECT_FALSE(e.critical.has_value());
  EXPECT_EQ(e.ancestors, 40);

  FfsMeasured none = handMade(0);
  none.free.crossings = 0;
  none.stages.clear();
  const FfsEstimate unseen = estimateOf(none);
  EXPECT_FALSE(unseen.rate.has_value());
  EXPECT_EQ(unseen.stoppedAt, 0);
  EXPECT_NEAR(*unseen.rateBound, 2.995732e-6, 1e-12);
  EXPECT_EQ(unseen.ancestors, 0);
}

TEST(ForwardFlux, InterfacesThatCannotWorkAreNamed) {
  struct Case {
    std::vector<std::int64_t> interfaces;
    std::int64_t basin;
    std::string fault;  // empty for none
  };
  const std::vector<Case> cases = {
      {{10, 20, 30}, 5, ""},
      {{10, 20, 20}, 5, "--ffs: the interfaces must increase, 20 comes after 20"},
      {{10, 8}, 5, "--ffs: the interfaces must increase, 8 comes after 10"},
      {{10, 20}, 10, "--ffs-basin: 10 must be from 1 to below the first interface 10"},
      {{10, 200}, 5, "--ffs: the interface 200 is above the 64 particles of the torus"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(interfaceFault(c.interfaces, c.basin, 64, "the torus"), c.fault);
}

// Stage 0 here, stage 1 in three shares as three jobs would run them, the
// rest by a run that finds them: the same as one process in memory. A
// second run reads every stage and runs nothing.
TEST(StageFiles, SharesJoinedAndStagesReadBackAreTheWholeRun) {
  const FfsPlan plan = tinyPlan(30);
  const FfsPoint point = tinyPoint();
  const TempFolder folder("ffs-stages");
  const StageStore store(folder.path(), 3, "1.2.3");
  const std::atomic<bool> stop{false};
  std::string error;
  for (const auto& [stage, shard, shards] :
       std::vector<std::tuple<int, int, int>>{{0, 1, 1}, {1, 2, 3}, {1, 1, 3}, {1, 3, 3}}) {
    ASSERT_TRUE(runFfsStageShare(
        plan, point, stage, shard, shards, 2, [](std::uint64_t) {}, stop, store, error))
        << error;
  }
  const FfsPointRun whole = sampled(plan, point, 3);
  expectSame(sampled(plan, point, 2, &store), whole);
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"point-3-stage-0.ffs", "point-3-stage-1-share-1-of-3.ffs",
                                      "point-3-stage-1-share-2-of-3.ffs",
                                      "point-3-stage-1-share-3-of-3.ffs", "point-3-stage-2.ffs",
                                      "point-3-stage-3.ffs", "point-3-stage-4.ffs"}));
  // Read back, not run: a stop raised before it starts stops nothing.
  const std::atomic<bool> stopped{true};
  EXPECT_TRUE(runFfsPoint(
      plan, point, 2, [](std::uint64_t) {}, stopped, &store, error));
  // A stage needs the one before it whole.
  const StageStore empty(folder.file("none"), 0, "1.2.3");
  EXPECT_FALSE(runFfsStageShare(
      plan, point, 2, 1, 2, 1, [](std::uint64_t) {}, stop, empty, error));
  EXPECT_EQ(error, "--ffs-stage 2: stage 1 is not in the folder: run it first");
}

// A file is refused whole: damaged anywhere, cut short, another format, or
// of other parameters, each said in one line.
TEST(StageFiles, DamagedOrForeignFilesAreRefused) {
  StageRecord record;
  record.version = "1.2.3";
  record.plan = tinyPlan(4);
  record.point = tinyPoint();
  record.stage = 1;
  record.begin = 0;
  record.end = 4;
  record.trials = {4, 1, 0, 77};
  record.kept = {{std::vector<std::uint64_t>(PlaneShape::of(16, 16).wordCount(), 5), 2}};
  const std::string bytes = encodedStage(record);
  std::string error;
  const std::optional<StageRecord> back = decodedStage(bytes, error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(encodedStage(*back), bytes);
  EXPECT_EQ(stageMismatch(*back, "1.2.3", record.plan, record.point, 1, 1, 1), "");

  std::string flipped = bytes;
  flipped[bytes.size() / 2] ^= 4;
  std::string format = bytes;
  format[8] = 9;
  for (const auto& [damaged, reason] : std::vector<std::pair<std::string, std::string>>{
           {flipped, "damaged: its checksum does not match its bytes"},
           {bytes.substr(0, bytes.size() - 1), "damaged: its checksum does not match its bytes"},
           {"density,bias\n0.1,0.9\n", "not a stage file of nelvar-scan --ffs"},
           {format, "damaged: its checksum does not match its bytes"}}) {
    error.clear();
    EXPECT_FALSE(decodedStage(damaged, error).has_value());
    EXPECT_EQ(error, reason);
  }
  FfsPlan other = record.plan;
  other.basin = 7;
  FfsPoint denser = record.point;
  denser.settings.density = 0.21;
  EXPECT_EQ(stageMismatch(*back, "1.2.4", record.plan, record.point, 1, 1, 1),
            "written by version 1.2.3, this is 1.2.4");
  EXPECT_EQ(stageMismatch(*back, "1.2.3", other, record.point, 1, 1, 1),
            "of another plan (interfaces, basin, trials, every or first second)");
  EXPECT_EQ(stageMismatch(*back, "1.2.3", record.plan, denser, 1, 1, 1),
            "of another point (torus, density, bias or window)");
  EXPECT_EQ(stageMismatch(*back, "1.2.3", record.plan, record.point, 2, 1, 1),
            "of stage 1 share 1/1, not stage 2 share 1/1");
}

// The bytes of a stage file sealed again after an edit: its FNV-1a
// checksum recomputed, so that only the reader's own checks stand.
std::string resealed(std::string bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::size_t k = 0; k + 8 < bytes.size(); ++k) {
    hash ^= static_cast<unsigned char>(bytes[k]);
    hash *= 0x100000001b3u;
  }
  for (std::size_t k = 0; k < 8; ++k)
    bytes[bytes.size() - 8 + k] = static_cast<char>((hash >> (8 * k)) & 0xFFu);
  return bytes;
}

std::uint64_t wordAt(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < 8; ++k)
    value |= std::uint64_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
  return value;
}

std::string withWord(std::string bytes, std::size_t at, std::uint64_t value) {
  for (std::size_t k = 0; k < 8; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFFu);
  return resealed(std::move(bytes));
}

StageRecord handMadeStage(int stage, std::int64_t crossings,
                          const std::vector<std::uint64_t>& ancestors) {
  StageRecord record;
  record.version = "1.2.3";
  record.plan = tinyPlan(4);
  record.point = tinyPoint();
  record.stage = stage;
  record.end = stage == 0 ? 0 : 4;
  record.free = {1, crossings, 3000.0, 0};
  if (stage > 0) record.trials = {4, static_cast<std::int64_t>(ancestors.size()), 0, 40};
  for (const std::uint64_t ancestor : ancestors)
    record.kept.push_back(
        {std::vector<std::uint64_t>(PlaneShape::of(16, 16).wordCount(), 5), ancestor});
  return record;
}

// A count in a file made by hand, checksum and all, that the bytes cannot
// hold: refused, never wrapped. 2^32 + 1 is 1 to a 32-bit size_t, which
// would read the file's one state as if nothing were wrong.
TEST(StageFiles, CountsPastTheFileAreRefused) {
  const std::string bytes = encodedStage(handMadeStage(1, 0, {0}));
  const std::size_t words = PlaneShape::of(16, 16).wordCount();
  const std::size_t wordCount = bytes.size() - 8 - 8 * words - 8;
  const std::size_t stateCount = wordCount - 8 - 8;
  ASSERT_EQ(wordAt(bytes, wordCount), words);
  ASSERT_EQ(wordAt(bytes, stateCount), 1u);
  std::string error;
  for (const auto& [at, count] : std::vector<std::pair<std::size_t, std::uint64_t>>{
           {stateCount, (std::uint64_t{1} << 32) + 1},
           {stateCount, ~std::uint64_t{0}},
           {wordCount, (std::uint64_t{1} << 32) + words}}) {
    error.clear();
    EXPECT_FALSE(decodedStage(withWord(bytes, at, count), error).has_value()) << count;
    EXPECT_EQ(error, "damaged: its record does not fill the file");
  }
}

// The ancestors index stage 0's crossings in the bootstrap: stage 0 must
// keep one state per crossing, in order, and every later state descend
// from one of them.
TEST(StageFiles, AncestorsOutsideStageZeroAreRefused) {
  const FfsPlan plan = tinyPlan(4);
  const FfsPoint point = tinyPoint();
  for (const auto& [crossings, ancestors] :
       std::vector<std::pair<std::int64_t, std::vector<std::uint64_t>>>{
           {2, {0}}, {1, {3}}, {2, {1, 0}}, {-1, {}}}) {
    EXPECT_EQ(stageMismatch(handMadeStage(0, crossings, ancestors), "1.2.3", plan, point, 0, 1, 1),
              "damaged: its crossings do not fit its states")
        << crossings;
  }
  EXPECT_EQ(stageMismatch(handMadeStage(0, 2, {0, 1}), "1.2.3", plan, point, 0, 1, 1), "");

  const TempFolder folder("ffs-ancestors");
  const StageStore store(folder.path(), 0, "1.2.3");
  std::string error;
  ASSERT_TRUE(store.save(handMadeStage(0, 2, {0, 1}), error)) << error;
  ASSERT_TRUE(store.save(handMadeStage(1, 0, {1, 2}), error)) << error;
  const std::atomic<bool> stop{false};
  EXPECT_FALSE(runFfsPoint(
      plan, point, 1, [](std::uint64_t) {}, stop, &store, error));
  EXPECT_EQ(error,
            "--ffs-dir: stage 1 of point 0: damaged: a state descends from no crossing "
            "of stage 0");
}

}  // namespace
