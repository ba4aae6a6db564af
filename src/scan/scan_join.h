#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scan/passages_table.h"
#include "scan/runs_table.h"
#include "scan/scan_plan.h"
#include "scan/scan_run.h"

// A run of the whole scan as its parts hold it: its line of the runs table
// and, when the series is joined, its lines of the series, as the scan's
// writers take a run.
struct JoinedRun {
  std::uint64_t run = 0;
  std::string tableRow;
  std::string seriesRows;
  std::string passagesRows;
};

// The parts of a scan done in N shares, put back together as the whole
// scan's tables. The plan says which runs each share holds and so which rows
// each part must hold, in order, whatever order the parts are named in: no
// part carries more than plain CSV. A part is a runs table, a series or a
// passages table (one line per run and passage size of the choices), told
// by its header, and is told its share by its first row; a share without a part, two parts of one
// share, a part of another scan or another split, rows missing, out of order, of other
// parameters or cut short, rows that hold what no run of this scan has (a value outside its
// column's range, the columns of another --sample-every, series counts that do not make the
// run's), and a part that changed between the two passes are refused, naming the part or the
// share.
class ScanJoin {
 public:
  // With `series`, the parts hold the series too, and it is joined; with
  // the choices' passage sizes, the passages.
  ScanJoin(const ScanPlan& plan, const RunChoices& choices, std::int64_t shardCount,
           std::vector<std::string> parts, bool series);

  // Reads each part's header and first row and gives every share its part
  // of each table; false, with error(), when that cannot be done.
  bool matchShares();
  // Reads the parts share by share and hands the runs to `consume` in the
  // plan's order; false when a part does not hold exactly its share's rows
  // (error() says where) or when `consume` returns false (error() empty).
  // Called again, it also refuses a part whose bytes are not those of the
  // first call.
  bool forEachRun(const std::function<bool(const JoinedRun&)>& consume);
  const std::string& error() const { return error_; }

 private:
  // One kind of table: the runs table (one line per run) or the series
  // (one per run and step).
  enum class Table { runs, series, passages };
  struct Kind {
    Table table = Table::runs;
    std::vector<std::string> parts;
    // Per share (from 0): the part holding it, empty for an empty share
    // without one.
    std::vector<std::string> partOfShare;
  };

  bool sortParts();
  bool match(Kind& kind);
  bool readShare(std::int64_t shard, const std::function<bool(const JoinedRun&)>& consume);
  std::string header(const Kind& kind) const;
  // The columns that say which run (and step) a line is of: as the plan
  // puts them there, and as a line has them.
  std::string rowKey(const Kind& kind, std::uint64_t run, int step) const;
  static std::string keyOf(const Kind& kind, const std::string& line);
  std::string shareName(std::int64_t shard) const;
  std::string tableDoubt(const std::string& line, std::uint64_t run);
  std::string seriesDoubt(const std::string& line, int step) const;
  std::string passageDoubt(const std::string& line);
  // What is wrong with a line of the kind, its key already checked; "" when nothing.
  std::string doubtOf(const Kind& kind, const std::string& line, int step, std::uint64_t run);
  static const char* nameOf(const Kind& kind);
  static std::string& rowsOf(const Kind& kind, JoinedRun& run);
  // The lines of one run in a part of the kind.
  int linesOf(const Kind& kind, const ScanPoint& point) const;
  bool refuse(const std::string& message);

  ScanPlan plan_;
  RunChoices choices_;
  std::int64_t shardCount_ = 1;
  std::vector<std::string> parts_;
  bool joinSeries_ = false;
  Kind table_;
  Kind series_;
  Kind passages_;
  // Every row is read as the statistics read it, the latest into record_.
  RunsTableReader reader_;
  RunRecord record_;
  PassagesTableReader passagesReader_;
  PassageRecord passage_;
  // Each part's bytes as the first pass read them, by path.
  std::map<std::string, std::uint64_t> fingerprints_;
  std::string error_;
};
