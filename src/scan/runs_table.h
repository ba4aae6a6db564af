#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One run as the runs table gives it, a member for each column (run_columns.h
// says which): every value that the summary, the phase table, the survival
// table and the picture use. They read runs only through this, so that a
// table saved, or joined from a cluster's parts, gives the very figures of
// the scan that wrote it.
struct RunRecord {
  std::int64_t second = 0;
  double density = 0;
  double bias = 0;
  int rows = 0;
  int cols = 0;
  std::int64_t steps = 0;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::int64_t currentFirst = 0;
  double currentLate = 0;
  double velocity = 0;
  double currentPerSite = 0;
  double densityActual = 0;  // (A + B) / sites without its column
  // The window: without these columns, the last tenth of the steps.
  std::int64_t warmup = 0;
  std::int64_t measure = 0;
  // Empty in the table (or no column): not known for this run.
  std::optional<bool> stationary;
  std::optional<double> driftZ;
  std::optional<double> phiMax;
  std::optional<double> phi2;
  std::optional<double> phi4;
  std::optional<double> chargeMax;
  std::optional<double> clusters;
  std::optional<double> largestCluster;
  std::optional<double> tauJam;  // empty with a known flag: censored at the run's end
  std::int64_t switches = 0;
  std::optional<double> jammedShare;
  std::optional<bool> jammed;
  std::optional<double> mobility;
  double blocked = 0;  // `blocked`, or `jam` in tables that name it so
  bool drawsWrapped = false;
  std::string fill = "bernoulli";
  std::string start = "random";  // how the run's first state was made
  std::string generator = "lcg";
  std::string ramp = "none";      // whether it continues another density's run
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
  // the header promised, or one no run can have (A = 99999 on 900 sites).
  bool readRow(std::string_view line, RunRecord& record);
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& message);
  void addMissing(RunRecord& record) const;
  std::string_view field(std::size_t column) const {
    return fields_[static_cast<std::size_t>(places_[column])];
  }

  // Per column of run_columns.h, its place in the table, or -1 when the
  // table has none.
  std::vector<int> places_;
  std::size_t fieldCount_ = 0;
  std::vector<std::string_view> fields_;
  std::string error_;
};
