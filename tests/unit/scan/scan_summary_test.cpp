#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "io/value_lists.h"
#include "scan/runs_table.h"
#include "scan/scan_picture.h"
#include "scan/scan_summary.h"
#include "support/csv.h"
#include "support/summary_of_table.h"

namespace {

// Columns in an order of their own, `jam` for `blocked`, an extra column:
// the reader goes by names. Two points on 10 x 10: at 0.1 two runs free and
// two jammed at steps 40 and 60 (one run not stationary), at 0.3 every run
// jammed.
const std::string handTable =
    "jammed,second,extra,density,bias,rows,cols,steps,warmup,measure,A,B,current_late,velocity,"
    "jam,tau_jam,phi_max,phi2,phi4,stationary\n"
    "0,1,x,0.1,0.9,10,10,100,0,100,5,5,5,0.5,0.2,,0.1,0.01,0.0001,1\n"
    "0,2,x,0.1,0.9,10,10,100,0,100,5,5,7,0.7,0.1,,0.2,0.04,0.0016,0\n"
    "1,3,x,0.1,0.9,10,10,100,0,100,5,5,1,0.1,0.8,40,0.6,0.36,0.1296,1\n"
    "1,4,x,0.1,0.9,10,10,100,0,100,5,5,2,0.2,0.9,60,0.7,0.49,0.2401,1\n"
    "1,1,x,0.3,0.9,10,10,100,0,100,15,15,3,0.1,0.9,10,0.7,0.49,0.2401,1\n"
    "1,2,x,0.3,0.9,10,10,100,0,100,15,15,3,0.1,0.9,20,0.7,0.49,0.2401,1\n";

double number(const std::map<std::string, std::string>& row, const std::string& column) {
  return std::stod(row.at(column));
}

TEST(ScanSummary, PerPointFiguresOfAHandMadeTable) {
  const ScanSummary summary = summaryOf(handTable);
  const auto rows = csvRows(summary.summaryTable());
  ASSERT_EQ(rows.size(), 2u);
  const auto& mixed = rows[0];
  EXPECT_EQ(mixed.at("runs"), "4");
  EXPECT_EQ(mixed.at("start"), "random");
  EXPECT_EQ(mixed.at("p_jam"), "0.5");
  // The Beta(2, 3) distribution is 6x^2 - 8x^3 + 3x^4: it is 0.025 at
  // 0.0675860 (by bisection), and the upper bound is symmetric to it.
  EXPECT_NEAR(number(mixed, "p_jam_low"), 0.0675860, 1e-6);
  EXPECT_NEAR(number(mixed, "p_jam_high"), 1 - 0.0675860, 1e-6);
  EXPECT_EQ(mixed.at("runs_free"), "2");
  EXPECT_DOUBLE_EQ(number(mixed, "velocity_free"), 0.6);
  EXPECT_DOUBLE_EQ(number(mixed, "velocity_free_error"), 0.1);
  EXPECT_DOUBLE_EQ(number(mixed, "current_per_length_free"), 0.6);  // 6 / sqrt(100)
  EXPECT_DOUBLE_EQ(number(mixed, "blocked_jammed"), 0.85);
  EXPECT_DOUBLE_EQ(number(mixed, "velocity_median"), 0.35);
  EXPECT_DOUBLE_EQ(number(mixed, "velocity_q1"), 0.175);
  EXPECT_DOUBLE_EQ(number(mixed, "velocity_q3"), 0.55);
  EXPECT_DOUBLE_EQ(number(mixed, "phi_mean"), 0.4);
  EXPECT_NEAR(number(mixed, "phi_chi"), 10 * (0.225 - 0.16), 1e-5);
  EXPECT_NEAR(number(mixed, "phi_u"), 2 - 0.09285 / (0.225 * 0.225), 1e-5);
  // S(40) = 3/4, S(60) = 1/2: the median at 60.
  EXPECT_EQ(mixed.at("tau_jam_median"), "60");
  EXPECT_EQ(mixed.at("nonstationary"), "1");
  EXPECT_EQ(mixed.at("density_actual"), "0.1");

  const auto& jammed = rows[1];
  EXPECT_EQ(jammed.at("p_jam"), "1");
  EXPECT_EQ(jammed.at("runs_free"), "0");
  EXPECT_EQ(jammed.at("velocity_free"), "");
  EXPECT_EQ(jammed.at("velocity_jammed_error"), "0");
  EXPECT_EQ(jammed.at("tau_jam_median"), "10");

  const auto survival = csvRows(summary.survivalTable());
  ASSERT_EQ(survival.size(), 4u);
  EXPECT_EQ(survival[1].at("time"), "60");
  EXPECT_EQ(survival[1].at("at_risk"), "3");
  EXPECT_EQ(survival[1].at("survival"), "0.5");
}

TEST(ScanSummary, FewerThanHalfJammedLeavesTheMedianEmpty) {
  const ScanSummary summary = summaryOf(
      "second,density,bias,rows,cols,steps,A,B,current_late,velocity,blocked,jammed,tau_jam\n"
      "1,0.1,0.9,10,10,100,5,5,5,0.5,0.2,0,\n"
      "2,0.1,0.9,10,10,100,5,5,5,0.5,0.2,1,70\n"
      "3,0.1,0.9,10,10,100,5,5,5,0.5,0.2,0,\n");
  const auto row = csvRows(summary.summaryTable()).at(0);
  EXPECT_EQ(row.at("tau_jam_median"), "");
  EXPECT_EQ(row.at("tau_jam_low"), "");
  // Without a window, the last tenth of the steps; without an order parameter, empty.
  EXPECT_EQ(row.at("warmup"), "90");
  EXPECT_EQ(row.at("measure"), "10");
  EXPECT_EQ(row.at("phi_mean"), "");
}

// One run of a hand-built curve on 10 x 10 (100 sites), 1000 steps: its
// flag at the end and its first jam's step, empty when it never jammed.
struct HandRun {
  double density;
  int jammed;
  std::string tau;
};

std::string curveTable(const std::vector<HandRun>& runs) {
  std::string table =
      "second,density,bias,rows,cols,steps,warmup,measure,A,B,current_late,velocity,blocked,"
      "jammed,tau_jam\n";
  int second = 0;
  for (const HandRun& run : runs) {
    const int particles = static_cast<int>(std::lround(run.density * 100));
    table += std::to_string(++second) + ',' + shortestDecimal(run.density) +
             ",0.9,10,10,1000,500,500," + std::to_string(particles - particles / 2) + ',' +
             std::to_string(particles / 2) + ",5,0.5,0.2," + std::to_string(run.jammed) + ',' +
             run.tau + '\n';
  }
  return table;
}

// `jammed` of `runs` runs at each density, jammed at the end (at step 900).
std::vector<HandRun> shares(const std::vector<std::pair<double, std::vector<int>>>& points) {
  std::vector<HandRun> runs;
  for (const auto& [density, counts] : points) {
    for (std::size_t k = 0; k < static_cast<std::size_t>(counts[1]); ++k) {
      const bool jammed = k < static_cast<std::size_t>(counts[0]);
      runs.push_back({density, jammed ? 1 : 0, jammed ? "900" : ""});
    }
  }
  return runs;
}

TEST(ScanSummary, ThePhaseLineIsBracketedOnlyWhenItsFitIsAnAnswer) {
  const std::string curve = "--phase: bias 0.9 on 10x10, warm-up 500 and measure 500: ";
  const struct {
    const char* what;
    std::vector<std::pair<double, std::vector<int>>> points;  // density: jammed, runs
    std::string advice;                                       // empty: bracketed
  } cases[] = {
      {"a rise well inside the scan",
       {{0.1, {0, 20}}, {0.15, {3, 20}}, {0.2, {10, 20}}, {0.25, {17, 20}}, {0.3, {20, 20}}},
       ""},
      {"only above one half",
       {{0.1, {3, 4}}, {0.2, {4, 4}}},
       "more than half of the runs jam at every density from 0.1 to 0.2; add densities below "
       "0.1"},
      {"only below one half",
       {{0.1, {0, 4}}, {0.2, {1, 4}}},
       "fewer than half of the runs jam at every density from 0.1 to 0.2; add densities above "
       "0.2"},
      {"exactly one half",
       {{0.1, {2, 4}}, {0.2, {2, 4}}},
       "exactly half of the runs jam at every density from 0.1 to 0.2; add densities below and "
       "above"},
      {"a step without width",
       {{0.1, {0, 4}}, {0.2, {0, 4}}, {0.3, {4, 4}}},
       "every run is free below 0.25 and jammed above it, so the fit has no width; add "
       "densities or runs between 0.2 and 0.3"},
      {"a share that falls",
       {{0.1, {3, 4}}, {0.2, {2, 4}}, {0.3, {1, 4}}},
       "the fitted jammed share falls as the density rises (width -0.0910239), which is no "
       "onset; add runs at densities from 0.1 to 0.3"},
      // Rising from a dip: the curve through all three crosses 1/2 at
      // 0.05007 (width 0.1592), below the scan, though 0.2 is below 1/2.
      {"a crossing outside the scan",
       {{0.1, {6, 8}}, {0.2, {3, 8}}, {0.3, {8, 8}}},
       "rho50 0.0501 lies below the scanned densities, 0.1 to 0.3; add densities below 0.1"},
      // Symmetric about 0.2 and with logits -ln 3, 0, ln 3: the fit is
      // exactly 0.2 with width 0.1 / ln 3, but 12 runs leave it loose.
      {"an interval wider than the scan",
       {{0.1, {1, 4}}, {0.2, {2, 4}}, {0.3, {3, 4}}},
       "rho50's interval, "},
  };
  for (const auto& c : cases) {
    const ScanSummary summary = summaryOf(curveTable(shares(c.points)));
    ASSERT_EQ(summary.phases().size(), 1u) << c.what;
    const PhaseLine& line = summary.phases()[0];
    const auto row = csvRows(summary.phaseTable()).at(0);
    EXPECT_EQ(line.bracketed, c.advice.empty()) << c.what;
    EXPECT_EQ(row.at("bracketed"), c.advice.empty() ? "1" : "0") << c.what;
    EXPECT_EQ(row.at("onset_time"), "1000") << c.what;
    if (c.advice.empty()) {
      EXPECT_TRUE(line.advice.empty()) << c.what << ": " << line.advice;
      EXPECT_NEAR(number(row, "rho50"), 0.2, 1e-6) << c.what;
      EXPECT_GT(number(row, "width"), 0) << c.what;
      EXPECT_GE(number(row, "rho50_low"), 0.1) << c.what;
      EXPECT_LE(number(row, "rho50_high"), 0.3) << c.what;
      EXPECT_EQ(summaryOf(curveTable(shares(c.points)), 4).phaseTable(), summary.phaseTable());
    } else {
      EXPECT_EQ(line.advice.substr(0, curve.size() + c.advice.size()), curve + c.advice) << c.what;
      for (const char* column : {"rho50", "rho50_low", "rho50_high", "width"}) {
        EXPECT_EQ(row.at(column), "") << c.what << ": " << column;
      }
    }
  }
  // No flags at all.
  const ScanSummary unflagged = summaryOf(
      "second,density,bias,rows,cols,steps,A,B,current_late,velocity,blocked\n"
      "1,0.1,0.9,10,10,100,5,5,5,0.5,0.2\n");
  EXPECT_EQ(csvRows(unflagged.phaseTable()).at(0).at("bracketed"), "0");
  EXPECT_NE(unflagged.phases()[0].advice.find("no jammed flags"), std::string::npos);
}

// Eight runs at each of 0.1, 0.2 and 0.3, their first jams (steps) by hand:
// by step 300, 2, 4 and 6 of them have jammed, logits -ln 3, 0 and ln 3, so
// the fit is exactly rho50 0.2 with width 0.1 / ln 3; by step 100 none has;
// by the end, 1000, 6, 8 and 8. At the end the flags say the state there:
// the runs at 0.1 that jammed at 700 and 800 have dissolved again.
const std::vector<HandRun> timedRuns = {
    {0.1, 1, "250"}, {0.1, 1, "300"}, {0.1, 1, "400"}, {0.1, 1, "600"},  {0.1, 0, "700"},
    {0.1, 0, "800"}, {0.1, 0, ""},    {0.1, 0, ""},    {0.2, 1, "120"},  {0.2, 1, "150"},
    {0.2, 1, "200"}, {0.2, 1, "300"}, {0.2, 1, "350"}, {0.2, 1, "500"},  {0.2, 1, "900"},
    {0.2, 1, "990"}, {0.3, 1, "110"}, {0.3, 1, "120"}, {0.3, 1, "130"},  {0.3, 1, "140"},
    {0.3, 1, "200"}, {0.3, 1, "300"}, {0.3, 1, "310"}, {0.3, 1, "1000"},
};

TEST(ScanSummary, TheOnsetAtEachTimeCountsTheRunsJammedByThen) {
  std::string error;
  const std::optional<ScanSummary> summary =
      summaryOfRunsTable(curveTable(timedRuns), {1, true, {300, 100, 1000}}, error);
  ASSERT_TRUE(summary) << error;
  const auto rows = csvRows(summary->phaseTable());
  ASSERT_EQ(rows.size(), 3u);
  // 24 runs leave its interval wider than the scan: the fit is there, not
  // in the table.
  const std::string curve = "--phase: bias 0.9 on 10x10, warm-up 500 and measure 500, jammed by ";
  EXPECT_EQ(rows[0].at("onset_time"), "300");
  EXPECT_EQ(rows[0].at("runs"), "24");
  const PhaseLine& at300 = summary->onsets()[0];
  ASSERT_TRUE(at300.fit);
  EXPECT_NEAR(at300.fit->center, 0.2, 1e-9);
  EXPECT_NEAR(at300.fit->width, 0.1 / std::log(3.0), 1e-9);
  EXPECT_EQ(at300.advice.substr(0, curve.size() + 28), curve + "step 300: rho50's interval, ");
  EXPECT_EQ(rows[1].at("onset_time"), "100");
  EXPECT_EQ(summary->onsets()[1].advice,
            curve +
                "step 100: fewer than half of the runs jam at every density from 0.1 to 0.3; "
                "add densities above 0.3");
  EXPECT_EQ(rows[2].at("onset_time"), "1000");
  EXPECT_EQ(summary->onsets()[2].advice,
            curve +
                "step 1000: more than half of the runs jam at every density from 0.1 to 0.3; "
                "add densities below 0.1");
  // The line at the end of the window reads the flags: 4, 8 and 8 of 8
  // jammed there, none below one half, and it is the picture's line
  // whatever the times.
  ASSERT_EQ(summary->phases().size(), 1u);
  EXPECT_TRUE(summary->phases()[0].atEnd);
  EXPECT_EQ(summary->phases()[0].runs, 24);
  EXPECT_EQ(summary->phases()[0].advice,
            "--phase: bias 0.9 on 10x10, warm-up 500 and measure 500: more than half of the runs "
            "jam at every density from 0.1 to 0.3; add densities below 0.1");
  // Without times, the phase table is that line alone.
  const std::optional<ScanSummary> plain = summaryOfRunsTable(curveTable(timedRuns), {}, error);
  ASSERT_TRUE(plain);
  EXPECT_EQ(
      plain->phaseTable(),
      "bias,rows,cols,warmup,measure,rho50,rho50_low,rho50_high,width,runs,bracketed,start,ramp,"
      "onset_time,estimate,rho50_predicted,rho50_predicted_low,rho50_predicted_high\n"
      "0.9,10,10,500,500,,,,,24,0,random,none,1000,onset,,,\n");
}

// The phase lines, a curve's at its end and one per onset time, are worked
// on threads of their own: the same table on any number.
TEST(Threads, PhaseLinesAreTheSameOnAnyNumberOfThreads) {
  std::string table = curveTable(timedRuns);
  table += curveTable(shares({{0.1, {0, 20}}, {0.2, {10, 20}}, {0.3, {20, 20}}}))
               .substr(table.find('\n') + 1);
  std::string error;
  const std::vector<std::int64_t> times = {100, 200, 300, 500, 800, 1000};
  const std::optional<ScanSummary> one = summaryOfRunsTable(table, {1, true, times}, error);
  const std::optional<ScanSummary> eight = summaryOfRunsTable(table, {8, true, times}, error);
  ASSERT_TRUE(one && eight) << error;
  EXPECT_EQ(eight->phaseTable(), one->phaseTable());
  EXPECT_EQ(csvRows(one->phaseTable()).size(), times.size());
  // A share without runs (a scan of 1 run in 2 shares) has no line to work
  // on: the threads must not wait for one.
  const std::optional<ScanSummary> none =
      summaryOfRunsTable(table.substr(0, table.find('\n') + 1), {8, true, times}, error);
  ASSERT_TRUE(none) << error;
  EXPECT_TRUE(none->onsets().empty());
  EXPECT_TRUE(none->points().empty());
}

TEST(ScanSummary, TheNucleationRateOfHandCountedRuns) {
  std::string error;
  const std::optional<ScanSummary> summary =
      summaryOfRunsTable(curveTable(timedRuns), {1, false, {}}, error);
  ASSERT_TRUE(summary) << error;
  const auto rows = csvRows(summary->summaryTable());
  ASSERT_EQ(rows.size(), 3u);
  // At 0.1: 6 first jams; free steps 250 + 300 + 400 + 600 + 700 + 800 and
  // two runs of 1000 without one, 5050, on 100 sites each.
  // At 0.2: 8 over 3510 steps; at 0.3: 8 over 2310. The Poisson means are mpmath's.
  const struct {
    double events;
    double siteSteps;
    double low;
    double high;
  } expected[] = {
      {6, 505000, 2.2018942534909, 13.059474022519},
      {8, 351000, 3.4538321767485, 15.763189220193},
      {8, 231000, 3.4538321767485, 15.763189220193},
  };
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& e = expected[k];
    // The table's 6 significant digits.
    const auto near = [&](const char* column, double value) {
      EXPECT_NEAR(number(rows[k], column), value, 5e-6 * value) << column << " at " << k;
    };
    near("nucleation_rate", e.events / e.siteSteps);
    near("nucleation_rate_low", e.low / e.siteSteps);
    near("nucleation_rate_high", e.high / e.siteSteps);
  }
  // No first jam: the rate 0, its upper bound 3.689 over the exposure; a
  // jam start has no free time at risk: empty.
  const std::optional<ScanSummary> quiet = summaryOfRunsTable(
      "second,density,bias,rows,cols,steps,A,B,current_late,velocity,blocked,jammed,tau_jam,start\n"
      "1,0.1,0.9,10,10,1000,5,5,5,0.5,0.2,0,,random\n"
      "2,0.1,0.9,10,10,1000,5,5,5,0.5,0.2,0,,random\n"
      "1,0.1,0.9,10,10,1000,5,5,5,0.5,0.2,1,150,jam\n",
      {}, error);
  ASSERT_TRUE(quiet) << error;
  const auto none = csvRows(quiet->summaryTable());
  EXPECT_EQ(none.at(0).at("nucleation_rate"), "0");
  EXPECT_EQ(none.at(0).at("nucleation_rate_low"), "0");
  EXPECT_NEAR(number(none.at(0), "nucleation_rate_high"), 3.68888 / 200000, 1e-11);
  EXPECT_EQ(none.at(1).at("start"), "jam");
  EXPECT_EQ(none.at(1).at("nucleation_rate"), "");
  EXPECT_EQ(none.at(1).at("nucleation_rate_high"), "");
}

// From a jam start the survival is the jam's: until its first end
// (tau_free), censored when it held to the end, lost at once when no
// sample saw it. Events at 0, 400 and 700, one censored at 1000.
TEST(ScanSummary, AJamStartsSurvivalIsThatOfItsJam) {
  std::string error;
  const std::optional<ScanSummary> summary = summaryOfRunsTable(
      "second,density,bias,rows,cols,steps,A,B,current_late,velocity,blocked,jammed,tau_jam,"
      "tau_free,start\n"
      "1,0.1,0.9,10,10,1000,5,5,5,0.5,0.2,0,150,400,jam\n"
      "2,0.1,0.9,10,10,1000,5,5,5,0.5,0.2,0,150,700,jam\n"
      "3,0.1,0.9,10,10,1000,5,5,5,0.5,0.2,1,150,,jam\n"
      "4,0.1,0.9,10,10,1000,5,5,5,0.5,0.2,0,,,jam\n",
      {}, error);
  ASSERT_TRUE(summary) << error;
  EXPECT_TRUE(summary->points().at(0).survivesJammed);
  const auto steps = csvRows(summary->survivalTable());
  ASSERT_EQ(steps.size(), 3u);
  const char* const expected[][3] = {{"0", "4", "0.75"}, {"400", "3", "0.5"}, {"700", "2", "0.25"}};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(steps[k].at("time"), expected[k][0]);
    EXPECT_EQ(steps[k].at("at_risk"), expected[k][1]);
    EXPECT_EQ(steps[k].at("survival"), expected[k][2]);
  }
  // tau_jam's median stays the free state's: three of four seen jammed at 150.
  EXPECT_EQ(csvRows(summary->summaryTable()).at(0).at("tau_jam_median"), "150");
}

// The shape of a 2048 x 2048 scan of 6 runs at each of 0.10 to 0.13: by
// step 10^4 the runs at 0.115 alone are split, and a Bernoulli fill
// scatters their real densities by a few 10^-5, so a fit would sort them
// and give a width some hundred times too narrow. Refused with either fill.
std::string splitAtOnePoint(bool bernoulli) {
  const double sites = 2048.0 * 2048.0;
  std::string table =
      "second,density,bias,rows,cols,steps,warmup,measure,A,B,current_late,velocity,blocked,"
      "jammed,tau_jam,fill\n";
  const int offsets[] = {-120, -60, 0, 60, 120, 180};
  const int split[] = {0, 1, 0, 1, 0, 1};
  for (int p = 0; p <= 6; ++p) {
    const double density = 0.10 + 0.005 * p;
    for (int run = 0; run < 6; ++run) {
      const auto particles =
          static_cast<std::int64_t>(std::lround(density * sites)) + (bernoulli ? offsets[run] : 0);
      const bool jammed = p > 3 || (p == 3 && split[run] == 1);
      table += std::to_string(run + 1) + ',' + shortestDecimal(density) +
               ",0.9,2048,2048,10000,0,10000," + std::to_string(particles / 2) + ',' +
               std::to_string(particles - particles / 2) + ",5,0.5,0.2," +
               (jammed ? "1,5000," : "0,,") + (bernoulli ? "bernoulli" : "canonical") + '\n';
    }
  }
  return table;
}

TEST(ScanSummary, AWidthThatOnePointAloneGivesIsRefused) {
  for (const bool bernoulli : {true, false}) {
    const ScanSummary summary = summaryOf(splitAtOnePoint(bernoulli), 1, {10000});
    for (const PhaseLine* line : {&summary.phases().at(0), &summary.onsets().at(0)}) {
      EXPECT_FALSE(line->bracketed) << bernoulli;
      const std::string said =
          "only the runs at 0.115 are both jammed and free, which does not "
          "resolve the width; add densities between 0.11 and 0.12";
      EXPECT_NE(line->advice.find(said), std::string::npos) << bernoulli << line->advice;
    }
    EXPECT_EQ(csvRows(summary.phaseTable()).at(0).at("rho50"), "");
    // The rates are fitted either way; the Bernoulli runs' come with the note.
    EXPECT_EQ(summary.rateNote().empty(), !bernoulli);
    EXPECT_NE(csvRows(summary.summaryTable()).at(4).at("rate_fit"), "");
  }
}

// Jam starts at 0.1, 0.2 and 0.3 whose jams survive to step 300 in 2, 4 and
// 6 of 8 runs (lost at 250, or at 600 or never): the branch ends where half
// survive, exactly 0.2 with width 0.1 / ln 3. By step 100 every jam stands.
TEST(ScanSummary, AJamStartsPhaseLineGivesTheEndOfItsBranch) {
  std::string table =
      "second,density,bias,rows,cols,steps,warmup,measure,A,B,current_late,velocity,blocked,"
      "jammed,tau_jam,tau_free,start\n";
  const int surviving[] = {2, 4, 6};
  const char* const densities[] = {"0.1", "0.2", "0.3"};
  for (int p = 0; p < 3; ++p) {
    for (int run = 0; run < 8; ++run) {
      const int particles = 10 * (p + 1);
      const bool survives = run < surviving[p];
      table += std::to_string(run + 1) + ',' + densities[p] + ",0.9,10,10,1000,500,500," +
               std::to_string(particles / 2) + ',' + std::to_string(particles / 2) + ",5,0.5,0.2," +
               (survives ? "1" : "0") + ",100," + (survives ? (run % 2 == 0 ? "" : "600") : "250") +
               ",jam\n";
    }
  }
  const ScanSummary summary = summaryOf(table, 1, {300, 100});
  const PhaseLine& at300 = summary.onsets().at(0);
  EXPECT_TRUE(at300.branchEnd);
  ASSERT_TRUE(at300.fit);
  EXPECT_NEAR(at300.fit->center, 0.2, 1e-9);
  EXPECT_NEAR(at300.fit->width, 0.1 / std::log(3.0), 1e-9);
  EXPECT_EQ(summary.onsets().at(1).advice,
            "--phase: bias 0.9 on 10x10, warm-up 500 and measure 500, start jam, jammed by step "
            "100: more than half of the runs keep their jam at every density from 0.1 to 0.3; "
            "add densities below 0.1");
  const auto rows = csvRows(summary.phaseTable());
  EXPECT_EQ(rows.at(0).at("estimate"), "branch_end");
  // A jam start has no rate: nothing fitted, nothing predicted.
  EXPECT_EQ(rows.at(0).at("rho50_predicted"), "");
  EXPECT_EQ(csvRows(summary.summaryTable()).at(0).at("rate_fit"), "");
  EXPECT_TRUE(summary.rateFits().empty());
}

// Random starts on 64 x 64 and 128 x 128 at two densities each: a fit per
// size, and one pooled from 128 x 128 on, whose rate is the larger torus's
// since only it is pooled.
TEST(ScanSummary, RatesAreFittedPerSizeAndPooledFromTheLargeTori) {
  std::string table =
      "second,density,bias,rows,cols,steps,warmup,measure,A,B,current_late,velocity,blocked,"
      "jammed,tau_jam,fill\n";
  for (const int side : {64, 128}) {
    for (const double density : {0.1, 0.2}) {
      const int particles = static_cast<int>(std::lround(density * side * side));
      for (int run = 0; run < 4; ++run) {
        const bool jammed = run < (density < 0.15 ? 1 : 3);
        table += std::to_string(run + 1) + ',' + shortestDecimal(density) + ",0.9," +
                 std::to_string(side) + ',' + std::to_string(side) + ",1000,0,1000," +
                 std::to_string(particles / 2) + ',' + std::to_string(particles - particles / 2) +
                 ",5,0.5,0.2," + (jammed ? "1," + std::to_string(200 * (run + 1)) : "0,") +
                 ",canonical\n";
      }
    }
  }
  const ScanSummary summary = summaryOf(table);
  ASSERT_EQ(summary.rateFits().size(), 3u);
  const RateCurveFit& pooled = summary.rateFits()[2];
  EXPECT_TRUE(pooled.pooled());
  EXPECT_EQ(pooled.sizes, (std::vector<std::pair<int, int>>{{128, 128}}));
  // Two points and a line through them: the fit gives each point its own
  // count over its exposure, at its real density.
  const stats::RateCurve& curve = summary.rateFits()[1].fit.curve;
  EXPECT_NEAR(curve.rate(1638 / 16384.0), 1 / (16384.0 * (200 + 3000)), 1e-9 / (16384.0 * 3200));
  EXPECT_NEAR(pooled.fit.curve.rate(0.2), curve.rate(0.2), 1e-9 * curve.rate(0.2));
  const auto rows = csvRows(summary.summaryTable());
  EXPECT_NEAR(number(rows.at(2), "rate_fit"), curve.rate(0.1), 1e-5 * curve.rate(0.1));
  EXPECT_NEAR(number(rows.at(2), "rate_factor"), std::pow(curve.rate(0.2) / curve.rate(0.1), 0.1),
              1e-5);
  const auto rates = csvRows(summary.ratesTable());
  ASSERT_EQ(rates.size(), 3u * 41);
  EXPECT_EQ(rates.back().at("rows"), "");
  EXPECT_EQ(rates.back().at("sizes"), "128x128");
  EXPECT_EQ(rates.back().at("degree"), "1");
  EXPECT_EQ(rates.back().at("lag"), "");
  EXPECT_EQ(summary.rateNote(), "");

  // A point left out (its waiting a growth time) does not shape the fit: with
  // one point left on 128 x 128 there is no slope, and nothing to pool.
  std::optional<ScanSummary> without;
  {
    RunsTableReader reader;
    std::istringstream in(table);
    std::string line;
    std::getline(in, line);
    ASSERT_TRUE(reader.readHeader(line));
    without.emplace();
    RunRecord run;
    while (std::getline(in, line)) {
      ASSERT_TRUE(reader.readRow(line, run));
      without->add(run);
    }
    PointKey dense = summary.points()[3].key;
    without->leaveOutOfRateFits(dense);
    without->finish();
  }
  ASSERT_EQ(without->rateFits().size(), 1u);
  EXPECT_EQ(without->rateFits()[0].key.rows, 64);
  EXPECT_EQ(csvRows(without->summaryTable()).at(3).at("rate_fit"), "");
}

TEST(RunsTableReader, RefusesWhatItCannotRead) {
  RunsTableReader reader;
  EXPECT_FALSE(reader.readHeader("second,density,bias,rows,cols,steps,A,B,velocity,blocked"));
  EXPECT_EQ(reader.error(), "the header has no column 'current_late'");
  ASSERT_TRUE(
      reader.readHeader("second,density,bias,rows,cols,steps,A,B,current_late,velocity,blocked,"
                        "jammed\r\n"));
  RunRecord run;
  EXPECT_TRUE(reader.readRow("1,0.1,0.9,10,10,100,5,5,5,0.5,0.2,\r\n", run)) << reader.error();
  EXPECT_FALSE(run.jammed);
  const struct {
    std::string row;
    std::string error;
  } refused[] = {
      {"1,0.1,0.9,10,10,100,5,5,5,0.5,0.2", "11 fields where the header has 12"},
      {"1,0.1,0.9,10,10,100,5,5,5,0.5,0.2,2", "jammed: '2' is not a value of its column"},
      {"1,0.1,0.9,10,10,100,5,5,5,fast,0.2,1", "velocity: 'fast' is not a value of its column"},
      {"1,0.1,0.9,10,10,100,5,5,5,nan,0.2,1", "velocity: 'nan' is not a value of its column"},
      // Values of their kind that no run has.
      {"1,0.1,0.9,0,10,100,5,5,5,0.5,0.2,1", "rows: '0' is not a whole number from 1"},
      {"1,1.5,0.9,10,10,100,5,5,5,0.5,0.2,1", "density: '1.5' is not within [0, 1]"},
      {"1,0.1,0.9,10,10,100,101,0,5,0.5,0.2,1",
       "A: '101' is not a count within the torus, from 0 to rows x cols"},
      {"1,0.1,0.9,10,10,100,-1,0,5,0.5,0.2,1",
       "A: '-1' is not a count within the torus, from 0 to rows x cols"},
      {"1,0.1,0.9,10,10,100,60,41,5,0.5,0.2,1",
       "B: '41' is not a count within the torus with A, from 0 to rows x cols - A"},
      {"1,0.1,0.9,10,10,100,5,5,5,0.5,1.01,1", "blocked: '1.01' is not within [0, 1]"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(reader.readRow(c.row, run)) << c.row;
    EXPECT_EQ(reader.error(), c.error) << c.row;
  }
}

}  // namespace
