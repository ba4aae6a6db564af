#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scan/runs_table.h"
#include "scan/scan_picture.h"
#include "scan/scan_summary.h"
#include "support/csv.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

const std::string scan = NELVAR_SCAN_PROGRAM;

// A whole table through the reader into a finished summary.
ScanSummary summaryOf(const std::string& table, int threads = 1) {
  std::istringstream in(table);
  std::string line;
  RunsTableReader reader;
  std::getline(in, line);
  EXPECT_TRUE(reader.readHeader(line)) << reader.error();
  ScanSummary summary;
  RunRecord run;
  while (std::getline(in, line)) {
    EXPECT_TRUE(reader.readRow(line, run)) << reader.error() << " in " << line;
    summary.add(run);
  }
  summary.finish(threads);
  return summary;
}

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

TEST(ScanSummary, ThePhaseLineIsBracketedOnlyWhenBothSidesAreScanned) {
  // Only p_jam >= 1/2: not bracketed, empty columns, and which densities to add.
  const ScanSummary above = summaryOf(handTable);
  EXPECT_EQ(
      above.phaseTable(),
      "bias,rows,cols,warmup,measure,rho50,rho50_low,rho50_high,width,runs,bracketed,start,ramp\n"
      "0.9,10,10,0,100,,,,,6,0,random,none\n");
  ASSERT_EQ(above.phases().size(), 1u);
  EXPECT_EQ(above.phases()[0].advice,
            "--phase: bias 0.9 on 10x10, warm-up 0 and measure 100: more than half of the runs "
            "jam at every density from 0.1 to 0.3; add densities below 0.1");
  // A free point below: bracketed, rho50 between the densities, on any number of threads.
  std::string table = handTable;
  for (int k = 1; k <= 3; ++k) {
    table +=
        "0," + std::to_string(k) + ",x,0.05,0.9,10,10,100,0,100,3,2,5,1,0,,0.1,0.01,0.0001,1\n";
  }
  const ScanSummary both = summaryOf(table);
  const auto line = csvRows(both.phaseTable()).at(0);
  EXPECT_EQ(line.at("bracketed"), "1");
  EXPECT_EQ(line.at("runs"), "9");
  EXPECT_GT(number(line, "rho50"), 0.05);
  EXPECT_LT(number(line, "rho50"), 0.3);
  EXPECT_LE(number(line, "rho50_low"), number(line, "rho50"));
  EXPECT_GE(number(line, "rho50_high"), number(line, "rho50"));
  EXPECT_TRUE(both.phases()[0].advice.empty());
  EXPECT_EQ(summaryOf(table, 4).phaseTable(), both.phaseTable());
  // No flags at all.
  const ScanSummary unflagged = summaryOf(
      "second,density,bias,rows,cols,steps,A,B,current_late,velocity,blocked\n"
      "1,0.1,0.9,10,10,100,5,5,5,0.5,0.2\n");
  EXPECT_EQ(csvRows(unflagged.phaseTable()).at(0).at("bracketed"), "0");
  EXPECT_NE(unflagged.phases()[0].advice.find("no jammed flags"), std::string::npos);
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

// The scan's own tables and picture equal those recomputed from its saved
// runs table: they are made from its rows alone.
TEST(ScanSummary, FromASavedRunsTableEqualToTheScansOwn) {
  const TempFolder dir{"summary"};
  const CommandResult result = runCommand(
      shellQuoted(scan) +
      " --quiet --density 0.12:0.2:0.02 --bias 0.9 --size 24,32 --measure 1500 " + "--runs 12 -o " +
      dir.file("t.csv") + " --summary " + dir.file("s.csv") + " --phase " + dir.file("p.csv") +
      " --survival " + dir.file("v.csv") + " --svg " + dir.file("p.svg"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const ScanSummary saved = summaryOf(readFile(dir.file("t.csv")), 3);
  EXPECT_EQ(saved.summaryTable(), readFile(dir.file("s.csv")));
  EXPECT_EQ(saved.phaseTable(), readFile(dir.file("p.csv")));
  EXPECT_EQ(saved.survivalTable(), readFile(dir.file("v.csv")));
  EXPECT_EQ(csvRows(saved.summaryTable()).size(), 10u);
  EXPECT_FALSE(saved.survivalTable().find('\n') + 1 == saved.survivalTable().size());
  const std::string caption = "120 runs of 1500 steps, 12 per point from second 1700000000";
  EXPECT_EQ(renderScanPicture(saved, caption), readFile(dir.file("p.svg")));
}

TEST(ScanSummary, ThePhaseTableSaysWhichDensitiesToAdd) {
  const TempFolder dir{"summary"};
  const CommandResult result =
      runCommand(shellQuoted(scan) + " --quiet --density 0.02,0.04 --runs 5 --measure 200 -o " +
                 dir.file("t.csv") + " --phase " + dir.file("p.csv"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err,
            "nelvar-scan: --phase: bias 0.9 on 30x30, warm-up 0 and measure 200: fewer than half "
            "of the runs jam at every density from 0.02 to 0.04; add densities above 0.04\n");
  EXPECT_EQ(
      readFile(dir.file("p.csv")),
      "bias,rows,cols,warmup,measure,rho50,rho50_low,rho50_high,width,runs,bracketed,start,ramp\n"
      "0.9,30,30,0,200,,,,,10,0,random,none\n");
}

}  // namespace

namespace {

// The whole picture and tables of a scan done in 8 shares, drawn by the join
// from the parts' runs tables alone, equal byte for byte to one process's.
TEST(ScanSummary, AJoinOfEightSharesDrawsTheOneProcessPicture) {
  const TempFolder dir{"summary"};
  const std::string options = shellQuoted(scan) +
                              " --quiet --density 0.15:0.35:0.05 --bias 0.9,0.75 --size 24,32 "
                              "--measure 1000 --runs 10 ";
  const std::string derived = " --summary S.csv --phase P.csv --survival V.csv --svg P.svg";
  const auto outputs = [&](const std::string& name) {
    std::string named = derived;
    for (std::size_t at = named.find(' ', 1); at != std::string::npos;
         at = named.find(' ', at + 1)) {
      const std::size_t end = named.find(' ', at + 1);
      const std::string file = named.substr(at + 1, end - at - 1);
      if (file.find('.') != std::string::npos)
        named.replace(at + 1, file.size(), dir.file(name + file));
    }
    return named;
  };
  const CommandResult whole =
      runCommand(options + "-o " + dir.file("whole.csv") + outputs("whole"));
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  std::string parts;
  for (int k = 1; k <= 8; ++k) {
    const std::string part = dir.file("part-" + std::to_string(k) + ".csv");
    std::string share = options;
    share += "--shard " + std::to_string(k) + "/8 -o " + part;
    ASSERT_EQ(runCommand(share).exitStatus, 0);
    parts.insert(0, part + " ");
  }
  const CommandResult joined = runCommand(options + "--shards 8 -o " + dir.file("joined.csv") +
                                          outputs("joined") + " --join " + parts);
  ASSERT_EQ(joined.exitStatus, 0) << joined.err;
  // Any advice of the phase table alike (the warning about stationarity is
  // the running scan's own).
  EXPECT_EQ(joined.err, whole.err.substr(0, joined.err.size()));
  for (const std::string file : {"S.csv", "P.csv", "V.csv", "P.svg"}) {
    EXPECT_EQ(readFile(dir.file("joined" + file)), readFile(dir.file("whole" + file))) << file;
  }
  EXPECT_NE(readFile(dir.file("wholeP.svg")).find("id=\"rho50-"), std::string::npos);
}

}  // namespace
