// The runs table's columns, one table for the header, the rows, the key and
// the reader: a row read back and written again is the row, whatever values
// its run has.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "scan/runs_table.h"
#include "scan/scan_run.h"
#include "scan/tables.h"

namespace {

TEST(RunColumns, ARowReadBackIsWrittenAgainByteForByte) {
  RunsTableReader reader;
  ASSERT_TRUE(reader.readHeader(runsTableHeader())) << reader.error();
  const std::atomic<bool> stop{false};
  struct Case {
    ScanPoint point;
    RunChoices choices;
  };
  RunChoices sampled;
  sampled.sampleEvery = 5;
  RunChoices counter;
  counter.generator = Generator::counter;
  counter.fill = Fill::canonical;
  counter.sampleEvery = 0;
  // Free and jammed runs, sampled or not, with a drift and without a
  // window long enough for one, an empty torus and a full one.
  const Case cases[] = {
      {{0.3, 0.9, {16, 16}, {200, 100}, Start::random}, sampled},
      {{0.6, 0.95, {12, 20}, {30, 60}, Start::jam}, sampled},
      {{0.5, 0.75, {8, 8}, RunWindow::ofSteps(20), Start::random}, counter},
      {{0.0, 0.9, {5, 5}, RunWindow::ofSteps(10), Start::random}, sampled},
      {{1.0, 0.9, {5, 7}, RunWindow::ofSteps(10), Start::random}, sampled},
  };
  bool jammed = false, drifting = false, unsampled = false;
  for (const Case& c : cases) {
    for (std::int64_t second = 1700000000; second < 1700000003; ++second) {
      RunResult result;
      ASSERT_TRUE(runOnce(c.point, second, c.choices, {}, stop, result));
      const std::string row = runsTableRow(result, c.point, c.choices);
      RunRecord record;
      ASSERT_TRUE(reader.readRow(row, record)) << reader.error() << " in " << row;
      EXPECT_EQ(runsTableRow(record), row);
      EXPECT_EQ(runsRowKeyOf(row), runsRowKey(second, c.point, c.choices)) << row;
      jammed = jammed || record.tauJam.has_value();
      drifting = drifting || record.driftZ.has_value();
      unsampled = unsampled || !record.phiMax.has_value();
    }
  }
  // The cases reach the columns that may be empty, both ways.
  EXPECT_TRUE(jammed && drifting && unsampled);
}

}  // namespace
