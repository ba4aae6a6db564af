/*
 * Puts the parts of a sharded scan back together, refusing whatever it can't place. matchShares()
 * sorts the files by their headers into runs tables, series and passages, then finds each share's
 * file by the key of its first row. forEachRun() needs that result: it reads the matched files
 * share by share, holds each line against the key the plan expects there, and hands the caller one
 * JoinedRun at a time. Within a run the runs table's row is read first, since the series is
 * checked against the record it leaves. A refusal leaves its message in error_ and comes back as
 * false.
 */
#include "scan/scan_join.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "io/fields.h"
#include "io/input_file.h"
#include "io/input_lines.h"
#include "io/value_lists.h"
#include "scan/run_columns.h"
#include "scan/tables.h"

namespace {

// Far longer than any row either table writes.
constexpr std::size_t maximumLineBytes = 4096;

// Takes off one line end and then one comma, in that order, so that a key which ends in a
// separator and a line as read are shown alike: "7,64,\n" becomes '7,64'.
std::string quoted(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == ',') text.pop_back();
  return "'" + displayName(text) + "'";
}

// FNV-1a of a part's bytes: the second pass must read what the first checked.
class Fingerprint {
 public:
  // The cast matters where char is signed: a byte from 0x80 up would otherwise extend its sign
  // into the high bits. The product wraps modulo 2^64, as the hash intends. Feeding a file line by
  // line gives the same value as feeding it whole.
  void add(std::string_view text) {
    for (const char c : text) {
      hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037u;
};

// As many as splitFields gives, without making them: the join counts every line's.
std::size_t columnsOf(const std::string& line) {
  // Three commas make four columns; an empty line still counts as one.
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

// One part, read line by line after its header.
class PartReader {
 public:
  // A failure here is kept in error_, so callers learn of it from the first next(). The first line
  // must equal the header byte for byte, line end included, which also refuses a file cut within
  // its header. A file with no line and no read error gets its own message.
  PartReader(const std::string& path, const std::string& header, const char* kind)
      : path_(path), lines_(path, maximumLineBytes), columns_(columnsOf(header)) {
    std::string line;
    if (!lines_.next(line)) {
      error_ = lines_.error().empty() ? displayName(path) + ": empty, not a table" : lines_.error();
      return;
    }
    fingerprint_.add(line);
    if (line != header) {
      error_ = at(1) + "not the header of " + kind + " of this nelvar-scan";
    }
  }

  const std::string& error() const { return error_; }

  // The next row, or false at the end of the part (error() empty) or at a
  // line that is no complete row.
  bool next(std::string& line) {
    // An error sticks: after one, no further line is given.
    if (!error_.empty()) return false;
    if (!lines_.next(line)) {
      error_ = lines_.error();
      return false;
    }
    fingerprint_.add(line);
    // A row cut inside its last number can still have the right number of columns and a readable
    // value, such as 0.25 left of 0.2531; only the missing line end gives it away.
    if (line.back() != '\n') {
      error_ = at(lines_.lineNumber()) + "cut short: the last line has no line end";
    } else if (columnsOf(line) != columns_) {
      error_ = at(lines_.lineNumber()) + "not a row of " + std::to_string(columns_) + " columns";
    }
    return error_.empty();
  }

  std::string at(std::uint64_t line) const { return name() + ":" + std::to_string(line) + ": "; }
  std::uint64_t lineNumber() const { return lines_.lineNumber(); }
  std::string name() const { return displayName(path_); }
  const std::string& path() const { return path_; }
  std::uint64_t fingerprint() const { return fingerprint_.value(); }

 private:
  std::string path_;
  InputLines lines_;
  std::size_t columns_ = 0;
  Fingerprint fingerprint_;
  std::string error_;
};

// Whether `value` is k / n for a whole k, as 6 significant digits write it.
bool isShareOf(double value, std::int64_t n) {
  // Rounding to 6 digits moves a share by at most 5e-7, so count is off by at most half of the
  // 1e-6 * n allowed. With n = 3, 0.333333 gives 0.999999, within 3e-6 of 1, and passes; 0.4 gives
  // 1.2 and fails.
  const double count = value * static_cast<double>(n);
  return std::abs(count - std::round(count)) <= 1e-6 * static_cast<double>(n) + 1e-9;
}

// The columns that the sampling of the order parameter decides, as a run
// sampled after every `every`-th step has them: "" when they agree, else
// what differs.
std::string samplingDoubt(const RunRecord& r, int every) {
  // n.run counts the samples of the whole run, n.window those within the measured window; the
  // checks below differ in which of the two they need.
  const SampleCounts n =
      samplesOf({static_cast<int>(r.warmup), static_cast<int>(r.measure)}, every);
  // The window's columns must hold a value exactly when the window has a sample, and jammed when
  // the run has one. tau_jam may be absent even then, but if present it lies on a sample: with
  // every = 50, 1200 agrees and 1210 does not. jammed_share must also be a whole number of
  // samples: of 4 samples, 0.75 passes and 0.3 does not.
  const std::pair<const char*, bool> sampled[] = {
      {"phi_max", r.phiMax.has_value() == (n.window > 0)},
      {"phi2", r.phi2.has_value() == (n.window > 0)},
      {"phi4", r.phi4.has_value() == (n.window > 0)},
      {"charge_max", r.chargeMax.has_value() == (n.window > 0)},
      {"clusters", r.clusters.has_value() == (n.window > 0)},
      {"largest_cluster", r.largestCluster.has_value() == (n.window > 0)},
      {"jammed_share", r.jammedShare.has_value() == (n.window > 0) &&
                           (!r.jammedShare || isShareOf(*r.jammedShare, n.window))},
      {"jammed", r.jammed.has_value() == (n.run > 0)},
      {"tau_jam", !r.tauJam || (n.run > 0 && std::fmod(*r.tauJam, every) == 0)},
      {"switches", r.switches <= n.run},
  };
  for (const auto& [column, agrees] : sampled) {
    if (!agrees) {
      return std::string(column) + " is not as sampling every " + std::to_string(every) +
             " steps gives it (" + std::to_string(n.run) +
             (n.run == 1 ? " sample, " : " samples, ") + std::to_string(n.window) +
             " in the window): a part of another --sample-every";
    }
  }
  return "";
}

// Where share K (from 1) is kept.
std::size_t index(std::int64_t shard) { return static_cast<std::size_t>(shard - 1); }

}  // namespace

ScanJoin::ScanJoin(const ScanPlan& plan, const RunChoices& choices, std::int64_t shardCount,
                   std::vector<std::string> parts, bool series)
    : plan_(plan),
      choices_(choices),
      shardCount_(shardCount),
      parts_(std::move(parts)),
      joinSeries_(series) {
  series_.table = Table::series;
  passages_.table = Table::passages;
  // The readers get the headers this program writes, not a part's own; that holds for the parts
  // too, since sortParts() refuses a file whose header differs.
  reader_.readHeader(runsTableHeader());
  passagesReader_.readHeader(passagesTableHeader());
}

// Returns false so that a check can fail with `return refuse(...)`.
bool ScanJoin::refuse(const std::string& message) {
  error_ = message;
  return false;
}

// One of several switches over Table that hold what differs between the kinds. A new kind needs a
// case in each: without one it drops out of the switch and is treated as a runs table.
const char* ScanJoin::nameOf(const Kind& kind) {
  switch (kind.table) {
    case Table::series:
      return "a series table";
    case Table::passages:
      return "a passages table";
    case Table::runs:
      break;
  }
  return "a runs table";
}

// The reference points into `run`, so readShare() can append lines to it directly.
std::string& ScanJoin::rowsOf(const Kind& kind, JoinedRun& run) {
  switch (kind.table) {
    case Table::series:
      return run.seriesRows;
    case Table::passages:
      return run.passagesRows;
    case Table::runs:
      break;
  }
  return run.tableRow;
}

std::string ScanJoin::header(const Kind& kind) const {
  switch (kind.table) {
    case Table::series:
      return seriesTableHeader();
    case Table::passages:
      return passagesTableHeader();
    case Table::runs:
      break;
  }
  return runsTableHeader();
}

namespace {

// The columns that say which run and size a passages line is of: all but its step.
std::string passageKeyOf(const std::string& line) {
  // A line ending in ",64,1200" gives a key ending in ",64", as rowKey() builds it for size 64. A
  // line without a comma gives "", which equals no key the plan makes.
  const std::size_t last = line.rfind(',');
  return last == std::string::npos ? "" : line.substr(0, last);
}

}  // namespace

// A step of the series, or the index of a passage size.
std::string ScanJoin::rowKey(const Kind& kind, std::uint64_t run, int step) const {
  // For passages `step` indexes passageSizes unchecked and must stay below linesOf(): with sizes
  // 20 and 50, step 1 gives a key ending in ",50". match() asks for step 0, which exists because
  // sortParts() refuses passages when no sizes were given. For the runs table `step` is ignored.
  const ScanPoint point = plan_.point(plan_.pointOfRun(run));
  const std::int64_t second = plan_.secondOfRun(run);
  switch (kind.table) {
    case Table::series:
      return seriesRowStart(second, point, step);
    case Table::passages:
      return runsRowKey(second, point, choices_) + ',' +
             std::to_string(choices_.passageSizes[static_cast<std::size_t>(step)]);
    case Table::runs:
      break;
  }
  return runsRowKey(second, point, choices_);
}

// The counterpart of rowKey(): it cuts from a line what rowKey() builds from the plan. The two are
// compared as text, so both must write numbers the same way.
std::string ScanJoin::keyOf(const Kind& kind, const std::string& line) {
  switch (kind.table) {
    case Table::series:
      return seriesRowStartOf(line);
    case Table::passages:
      return passageKeyOf(line);
    case Table::runs:
      break;
  }
  return runsRowKeyOf(line);
}

// How many lines in a row belong to one run. Passages need a line for each size, also for one the
// run never reached.
int ScanJoin::linesOf(const Kind& kind, const ScanPoint& point) const {
  switch (kind.table) {
    case Table::series:
      return point.window.steps();
    case Table::passages:
      return static_cast<int>(choices_.passageSizes.size());
    case Table::runs:
      break;
  }
  return 1;
}

std::string ScanJoin::shareName(std::int64_t shard) const {
  return "share " + std::to_string(shard) + " of " + std::to_string(shardCount_);
}

// The runs table has to match in any case, the other two only if they have parts. A kind without
// parts keeps an empty partOfShare, which readShare() takes as nothing to read.
bool ScanJoin::matchShares() {
  if (!sortParts() || !match(table_)) return false;
  return (series_.parts.empty() || match(series_)) && (passages_.parts.empty() || match(passages_));
}

// Runs tables and series apart, by their headers.
bool ScanJoin::sortParts() {
  for (const std::string& path : parts_) {
    InputLines lines(path, maximumLineBytes);
    std::string header;
    // An empty file gives no line and no error; its header stays "" and is refused below as no
    // known header.
    if (!lines.next(header) && !lines.error().empty()) return refuse(lines.error());
    if (header == runsTableHeader()) {
      table_.parts.push_back(path);
    } else if (header == passagesTableHeader()) {
      if (choices_.passageSizes.empty()) {
        return refuse(displayName(path) +
                      ": a part of the passages: give the parts' --passage-sizes LIST");
      }
      passages_.parts.push_back(path);
    } else if (header != seriesTableHeader()) {
      return refuse(displayName(path) +
                    ":1: not the header of a runs table, a series or passages of this nelvar-scan");
    } else if (!joinSeries_) {
      return refuse(displayName(path) +
                    ": a part of the series: give --series FILE.csv for the joined series");
    } else {
      series_.parts.push_back(path);
    }
  }
  // The reverse of the refusals in the loop: there a part came without its option, here an option
  // came without a part.
  if (joinSeries_ && series_.parts.empty()) {
    return refuse("--series: no part of the series among the parts");
  }
  if (!choices_.passageSizes.empty() && passages_.parts.empty()) {
    return refuse("--passage-sizes: no part of the passages among the parts");
  }
  return true;
}

// Each part by its first row: the share that starts with that run is its
// own. Parts of no runs go to the shares of no runs.
bool ScanJoin::match(Kind& kind) {
  // A multimap, so that two parts with the same first row both stay and can be named in the
  // message, instead of one silently hiding the other.
  std::multimap<std::string, std::string> byFirstRow;
  std::vector<std::string> empty;
  for (const std::string& path : kind.parts) {
    PartReader part(path, header(kind), nameOf(kind));
    std::string row;
    // Only the first row is read at this stage; the rest is checked in readShare().
    if (part.next(row)) {
      byFirstRow.emplace(keyOf(kind, row), path);
    } else if (!part.error().empty()) {
      return refuse(part.error());
    } else {
      empty.push_back(path);
    }
  }
  kind.partOfShare.assign(static_cast<std::size_t>(shardCount_), std::string());
  std::string missing;
  std::size_t emptyShares = 0;
  for (std::int64_t k = 1; k <= shardCount_; ++k) {
    const RunRange share = plan_.share(k, shardCount_);
    if (share.size() == 0) {
      // Empty parts are interchangeable and are dealt out in the order given. An empty share may
      // go without one: 3 runs in 5 shares leave at least two shares empty, and their files may be
      // left out.
      if (emptyShares < empty.size()) kind.partOfShare[index(k)] = empty[emptyShares];
      ++emptyShares;
      continue;
    }
    const std::string first = rowKey(kind, share.begin, 0);
    const auto [from, to] = byFirstRow.equal_range(first);
    if (from == to) {
      // Only the first missing share is kept, and it is not refused yet: a part that fits no
      // share, reported below, says more about a wrong scan or number of shares.
      if (missing.empty()) {
        missing = shareName(k) +
                  (kind.table == Table::series     ? " of the series"
                   : kind.table == Table::passages ? " of the passages"
                                                   : "") +
                  " is missing: no part starts with its first run " + quoted(first);
      }
      continue;
    }
    if (std::next(from) != to) {
      return refuse(displayName(from->second) + " and " + displayName(std::next(from)->second) +
                    " both hold " + shareName(k));
    }
    kind.partOfShare[index(k)] = from->second;
    // Taken out once placed, so whatever remains after the loop belongs to no share.
    byFirstRow.erase(from);
  }
  if (!byFirstRow.empty()) {
    const auto& [first, path] = *byFirstRow.begin();
    return refuse(displayName(path) + ":2: " + quoted(first) + " is the first run of no share of " +
                  std::to_string(shardCount_) +
                  " of this scan: a part of another scan, or of another number of shares");
  }
  // emptyShares now counts the shares without runs, so this index is the first empty part left
  // over.
  if (empty.size() > emptyShares) {
    return refuse(displayName(empty[emptyShares]) + ": no runs, and no other share of " +
                  std::to_string(shardCount_) + " is empty: cut short, or of another scan");
  }
  return missing.empty() || refuse(missing);
}

// May be called more than once; a later pass must find the same bytes as the first. It stops at
// once when `consume` returns false, and then sets no message of its own.
bool ScanJoin::forEachRun(const std::function<bool(const JoinedRun&)>& consume) {
  for (std::int64_t k = 1; k <= shardCount_; ++k) {
    if (!readShare(k, consume)) return false;
  }
  return true;
}

// The share's rows from its parts, each line checked to be of the run and
// step the plan puts there; then the parts must end.
bool ScanJoin::readShare(std::int64_t shard, const std::function<bool(const JoinedRun&)>& consume) {
  const RunRange share = plan_.share(shard, shardCount_);
  // Only an empty share can be without a part.
  std::vector<std::pair<const Kind*, std::unique_ptr<PartReader>>> parts;
  // The order matters: tableDoubt() fills record_ from the run's row, and seriesDoubt() reads it
  // for the lines that follow.
  for (const Kind* kind : {&table_, &series_, &passages_}) {
    const std::string& path = kind->partOfShare.empty() ? "" : kind->partOfShare[index(shard)];
    if (!path.empty()) {
      parts.emplace_back(kind, std::make_unique<PartReader>(path, header(*kind), nameOf(*kind)));
    }
  }
  // Reused for each run of the share, so a consumer must copy what it wants to keep.
  JoinedRun joined;
  std::string line;
  for (std::uint64_t run = share.begin; run < share.end; ++run) {
    joined.run = run;
    joined.tableRow.clear();
    joined.seriesRows.clear();
    joined.passagesRows.clear();
    for (auto& [kind, part] : parts) {
      const ScanPoint point = plan_.point(plan_.pointOfRun(run));
      const bool series = kind->table == Table::series;
      const int lines = linesOf(*kind, point);
      // The run's own columns, written once for all its steps.
      const std::string runKey =
          series ? seriesRunStart(plan_.secondOfRun(run), point) : rowKey(*kind, run, 0);
      for (int step = 0; step < lines; ++step) {
        const std::string expected = series                           ? seriesRowStart(runKey, step)
                                     : kind->table == Table::passages ? rowKey(*kind, run, step)
                                                                      : runKey;
        // A false without an error is a clean end of file: the part was cut between two lines,
        // which the check for a line end can't notice.
        if (!part->next(line)) {
          if (!part->error().empty()) return refuse(part->error());
          return refuse(part->name() + ": cut short after line " +
                        std::to_string(part->lineNumber()) + ": " + shareName(shard) +
                        " goes on with " + quoted(expected));
        }
        const std::string found = keyOf(*kind, line);
        // An exact match of keys at each position also catches lines that were swapped, repeated
        // or left out.
        if (found != expected) {
          return refuse(part->at(part->lineNumber()) + quoted(found) + " where " +
                        shareName(shard) + " has " + quoted(expected) +
                        ": rows out of order, or of another scan");
        }
        const std::string doubt = doubtOf(*kind, line, step, run);
        if (!doubt.empty()) return refuse(part->at(part->lineNumber()) + doubt);
        // Appended as read, line end included, so the joined rows keep the parts' bytes.
        rowsOf(*kind, joined) += line;
      }
    }
    if (!consume(joined)) return false;
  }
  for (auto& [kind, part] : parts) {
    // Here false without an error is the wanted outcome. Reading to the very end also makes the
    // fingerprint cover the whole file.
    if (part->next(line) || !part->error().empty()) {
      if (!part->error().empty()) return refuse(part->error());
      return refuse(part->at(part->lineNumber()) + "past the end of " + shareName(shard));
    }
    // emplace() stores the fingerprint on the first pass over this path and leaves the stored one
    // alone later, when `read` is false and the two are compared.
    const auto [first, read] = fingerprints_.emplace(part->path(), part->fingerprint());
    if (!read && first->second != part->fingerprint()) {
      return refuse(part->name() + ": changed while the join read it: give the parts again");
    }
  }
  return true;
}

// "" means no doubt. Called only after the line's key has matched, so the checks can rely on which
// run and step it is.
std::string ScanJoin::doubtOf(const Kind& kind, const std::string& line, int step,
                              std::uint64_t run) {
  switch (kind.table) {
    case Table::series:
      return seriesDoubt(line, step);
    case Table::passages:
      return passageDoubt(line);
    case Table::runs:
      break;
  }
  return tableDoubt(line, run);
}

// A row of the runs table, its key already checked: a value of its column
// that no run has, or columns that another --sample-every decides.
std::string ScanJoin::tableDoubt(const std::string& line, std::uint64_t run) {
  // record_ keeps this row after the call, for the series of the same run. The sampling interval
  // is worked out from the choices and the size of the run's point, as it may differ between
  // sizes.
  if (!reader_.readRow(line, record_)) return reader_.error();
  return samplingDoubt(record_, sampleEveryOf(choices_, plan_.point(plan_.pointOfRun(run)).size));
}

// A line of the series, after its run's row (record_): whole counts that
// make its net current, within the run's particles, and a first step whose
// net current is the row's current_first.
std::string ScanJoin::seriesDoubt(const std::string& line, int step) const {
  // Summed in 64 bits, so large 32-bit counts can't overflow before they are compared. Counts of A
  // adding up to 105 are refused when the runs table gives the run 100 particles of A. Only step 0
  // can be held against the row, which has current_first but no later step's current.
  const std::optional<StepCounts> counts = seriesCountsOf(line);
  if (!counts) return "not the counts of a step: whole numbers from 0 and their net current";
  const std::int64_t species[2] = {record_.a, record_.b};
  for (int s = 0; s < 2; ++s) {
    std::int64_t departures = 0;
    for (const std::int32_t count : counts->departures[s]) departures += count;
    if (departures > species[s]) {
      return std::to_string(departures) + " departures of species " + (s == 0 ? "A" : "B") +
             ", more than its " + std::to_string(species[s]) + " particles in the runs table";
    }
  }
  if (step == 0 && counts->netCurrent() != record_.currentFirst) {
    return "net current " + std::to_string(counts->netCurrent()) +
           " where the runs table's current_first is " + std::to_string(record_.currentFirst) +
           ": a series of another scan";
  }
  return "";
}

// A line of the passages, its key already checked: a step within the run
// and, as the jam rule's samples take it, on its sampling.
std::string ScanJoin::passageDoubt(const std::string& line) {
  // A line without a step passes. The test of every <= 0 comes before the remainder, which would
  // otherwise divide by zero, and refuses a recorded step where nothing is sampled. With every =
  // 50, step 1250 passes and 1260 is refused.
  if (!passagesReader_.readRow(line, passage_)) return passagesReader_.error();
  const int every = sampleEveryOf(choices_, {passage_.run.rows, passage_.run.cols});
  if (passage_.step && (every <= 0 || *passage_.step % every != 0)) {
    return "step " + std::to_string(*passage_.step) + " is no sample of every " +
           std::to_string(every) + " steps: a part of another --sample-every";
  }
  return "";
}
