// The scan's summary, phase and survival tables and its picture, as the
// program writes them, against those recomputed from its runs table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/scan_picture.h"
#include "support/csv.h"
#include "support/process.h"
#include "support/summary_of_table.h"
#include "support/temp_folder.h"

namespace {

const std::string scan = NELVAR_SCAN_PROGRAM;

// The scan's own tables and picture equal those recomputed from its saved
// runs table: they are made from its rows alone.
TEST(ScanSummary, FromASavedRunsTableEqualToTheScansOwn) {
  const TempFolder dir{"summary"};
  const CommandResult result =
      runCommand(shellQuoted(scan) +
                 " --quiet --density 0.12:0.2:0.02 --bias 0.9 --size 24,32 --measure 1500 " +
                 "--onset-times 1500,600 --runs 12 -o " + dir.file("t.csv") + " --summary " +
                 dir.file("s.csv") + " --phase " + dir.file("p.csv") + " --survival " +
                 dir.file("v.csv") + " --svg " + dir.file("p.svg") + " --rates " +
                 dir.file("r.csv") + " --rates-at 256x128@20000");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const ScanSummary saved = summaryOf(readFile(dir.file("t.csv")), 3, {1500, 600});
  EXPECT_EQ(saved.summaryTable(), readFile(dir.file("s.csv")));
  EXPECT_EQ(saved.phaseTable(), readFile(dir.file("p.csv")));
  EXPECT_EQ(saved.survivalTable(), readFile(dir.file("v.csv")));
  EXPECT_EQ(saved.ratesTable(ScanSummary::Prediction{256, 128, 20000}),
            readFile(dir.file("r.csv")));
  // One fit per size (none pooled under 128 x 128), 41 densities each.
  EXPECT_EQ(csvRows(readFile(dir.file("r.csv"))).size(), 2u * 41);
  EXPECT_EQ(csvRows(saved.summaryTable()).size(), 10u);
  // Curve by curve, the times in the order given.
  const auto phase = csvRows(saved.phaseTable());
  ASSERT_EQ(phase.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(phase[k].at("onset_time"), k % 2 == 0 ? "1500" : "600");
    EXPECT_EQ(phase[k].at("rows"), k < 2 ? "24" : "32");
  }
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
      "bias,rows,cols,warmup,measure,rho50,rho50_low,rho50_high,width,runs,bracketed,start,ramp,"
      "onset_time,estimate,rho50_predicted,rho50_predicted_low,rho50_predicted_high\n"
      "0.9,30,30,0,200,,,,,10,0,random,none,200,onset,,,\n");
}

// The whole picture and tables of a scan done in 8 shares, drawn by the join
// from the parts' runs tables alone, equal byte for byte to one process's.
TEST(ScanSummary, AJoinOfEightSharesDrawsTheOneProcessPicture) {
  const TempFolder dir{"summary"};
  const std::string options = shellQuoted(scan) +
                              " --quiet --density 0.15:0.35:0.05 --bias 0.9,0.75 --size 24,32 "
                              "--measure 1000 --runs 10 --onset-times 200,1000 ";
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
