#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One run as the runs table gives it: every value that the summary, the
// phase table, the survival table and the picture use. They read runs only
// through this, so that a table saved, or joined from a cluster's parts,
// gives the very figures of the scan that wrote it.
struct RunRecord {
  std::int64_t second = 0;
  double density = 0;
  double bias = 0;
  int rows = 0;
  int cols = 0;
  std::int64_t steps = 0;
  // The window: without these columns, the last tenth of the steps.
  std::int64_t warmup = 0;
  std::int64_t measure = 0;
  std::int64_t a = 0;
  std::int64_t b = 0;
  double currentLate = 0;
  double velocity = 0;
  double blocked = 0;            // `blocked`, or `jam` in tables that name it so
  double densityActual = 0;      // (A + B) / sites without its column
  std::string start = "random";  // how the run's first state was made
  std::string ramp = "none";     // whether it continues another density's run
  // Empty in the table (or no column): not known for this run.
  std::optional<bool> stationary;
  std::optional<double> phiMax;
  std::optional<double> phi2;
  std::optional<double> phi4;
  std::optional<bool> jammed;
  std::optional<double> tauJam;   // empty with a known flag: censored at the run's end
  std::optional<double> tauFree;  // the first jam's end; empty while it held

  double sites() const { return static_cast<double>(rows) * cols; }
  std::int64_t particles() const { return a + b; }
};

// The runs table read by column names, so that columns added later, or in
// another order, do not change what is read. Lines are checked as they come;
// error() says what is wrong in one line.
class RunsTableReader {
 public:
  // The header line (its line end optional). False when a column the
  // records need is missing.
  bool readHeader(std::string_view line);
  // One row (its line end optional); false when it does not hold a value
  // the header promised.
  bool readRow(std::string_view line, RunRecord& record);
  const std::string& error() const { return error_; }

 private:
  // The place of each column read, or -1 when the table has none.
  struct Columns {
    int second = -1, density = -1, bias = -1, rows = -1, cols = -1, steps = -1;
    int warmup = -1, measure = -1, a = -1, b = -1, currentLate = -1, velocity = -1;
    int blocked = -1, densityActual = -1, start = -1, ramp = -1, stationary = -1;
    int phiMax = -1, phi2 = -1, phi4 = -1, jammed = -1, tauJam = -1, tauFree = -1;
  };
  bool fail(const std::string& message);
  // The row's columns read into the record: those every table has, then
  // those a table may lack (left empty, or given their old meaning).
  bool readRequired(RunRecord& record);
  bool readOptional(RunRecord& record);
  // Field readers of the current row: false, with the error set, when the
  // field does not hold a value of its kind; an optional one stays empty
  // without a column or a value.
  std::string_view field(int place) const { return fields_[static_cast<std::size_t>(place)]; }
  bool bad(int place);
  template <typename T>
  bool number(int place, T& value);
  bool finiteNumber(int place, double& value);
  bool optionalMeasure(int place, std::optional<double>& value);
  bool optionalFlag(int place, std::optional<bool>& value);

  Columns columns_;
  std::size_t fieldCount_ = 0;
  std::vector<std::string_view> fields_;
  std::string error_;
};
