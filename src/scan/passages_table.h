#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/runs_table.h"
#include "scan/scan_plan.h"
#include "scan/scan_run.h"

// The passages table (--passages): one line per run and passage size, the
// run's key columns as the runs table writes them, the size in particles and
// the step of the first sample whose largest cluster held that many, empty
// when none did.
std::string passagesTableHeader();
// A run's lines, one per size of its choices.
std::string passagesTableRows(const RunResult& result, const ScanPoint& point,
                              const RunChoices& choices);

// One line of the passages table, read back: the run's key columns in
// `run` (its other members as a RunRecord starts them).
struct PassageRecord {
  RunRecord run;
  std::int64_t size = 0;
  std::optional<std::int64_t> step;
};

// The passages table read by column names, each line checked as it comes;
// error() says what is wrong in one line.
class PassagesTableReader {
 public:
  // False when the header lacks one of the columns.
  bool readHeader(std::string_view line);
  bool readRow(std::string_view line, PassageRecord& record);
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& message);

  // Per key column of the runs table, then size and step: its place.
  std::vector<std::size_t> places_;
  std::size_t fieldCount_ = 0;
  std::vector<std::string_view> fields_;
  std::string error_;
};
