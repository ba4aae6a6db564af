// A runs table's text through the reader into a finished summary, for the
// tests of the summary's figures and of the scan's own tables alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "scan/runs_table.h"
#include "scan/scan_summary.h"

inline ScanSummary summaryOf(const std::string& table, int threads = 1,
                             const std::vector<std::int64_t>& onsetTimes = {}) {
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
  summary.finish({threads, true, onsetTimes});
  return summary;
}
