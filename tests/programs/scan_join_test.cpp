/*
 * Runs the scan program whole and cut into shares, joins the shares' tables and compares the
 * result with the whole scan byte for byte. A fixture makes both sets of files in its own folder
 * as it is constructed, so a test first asserts that these runs succeeded, then joins the parts as
 * they are or in altered form. Refusals are read from the exit status 2, the single line on
 * standard error, the empty standard output and the names left in the folder. One test calls the
 * join's classes directly instead, because it has to change a part between their two passes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "scan/scan_join.h"
#include "scan/scan_options.h"
#include "scan/scan_program.h"
#include "scan/tables.h"
#include "support/csv.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

const std::string scan = NELVAR_SCAN_PROGRAM;

// The result comes back unchecked, since many tests expect a refusal. Even with --quiet the
// program still writes refusals and its closing notes on standard error, and the tests compare
// them.
CommandResult runScan(const std::string& arguments) {
  return runCommand(shellQuoted(scan) + " --quiet " + arguments);
}

// Binary mode keeps the newlines as given, so bytes can be compared and cut exactly. The stream is
// a temporary that closes at the end of the statement, so the next process reads the complete
// text. A file already there is replaced.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The scan of `options` done whole and in `shares` shares, with both
// tables: whole.csv, whole-series.csv, part-K.csv and series-K.csv.
class ShardedScan {
 public:
  // Runs the program shares + 1 times. The body uses options_ because the parameter has been moved
  // from, and it can already call file() because dir_ is initialised before the body starts.
  ShardedScan(std::string options, int shares) : options_(std::move(options)), shares_(shares) {
    const CommandResult whole =
        runScan(options_ + " -o " + file("whole.csv") + " --series " + file("whole-series.csv"));
    ok_ = whole.exitStatus == 0;
    notes_ = whole.err;
    for (int k = 1; k <= shares; ++k) {
      const std::string n = std::to_string(k);
      const CommandResult share =
          runScan(options_ + " --shard " + n + "/" + std::to_string(shares) + " -o " + part(k) +
                  " --series " + file("series-" + n + ".csv"));
      // A failed share keeps ok_ false even when later shares succeed. The outcome is stored
      // rather than asserted because a fatal gtest assertion cannot be used in a constructor.
      ok_ = ok_ && share.exitStatus == 0;
      sharesNotes_ += share.err;
    }
  }

  // What the whole scan, and the shares together, wrote on standard error.
  const std::string& notes() const { return notes_; }
  const std::string& sharesNotes() const { return sharesNotes_; }

  // True when the whole scan and all the shares exited with 0. Tests assert it first, since
  // otherwise they would compare missing or partial files.
  bool ok() const { return ok_; }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string part(int k) const { return file("part-" + std::to_string(k) + ".csv"); }
  std::string series(int k) const { return file("series-" + std::to_string(k) + ".csv"); }
  // The join of the parts named in `parts`, with `extra` options.
  CommandResult join(const std::string& parts, const std::string& extra = "") const {
    // The parts come last on the line, after all options. They are one string of names parted by
    // spaces and are left unquoted so that they split into separate arguments.
    return runScan(options_ + " --shards " + std::to_string(shares_) + " " + extra + " --join " +
                   parts);
  }
  // Names the last share first, so a join that simply followed the order of its arguments would
  // fail the comparison. The trailing space lets two lists be put together with a plus.
  std::string allParts(bool series = false) const {
    std::string names;
    for (int k = shares_; k >= 1; --k) names += (series ? this->series(k) : part(k)) + " ";
    return names;
  }
  // Gives access to the folder's names, by which a test sees that a refused join left no output
  // file behind.
  const TempFolder& dir() const { return dir_; }

 private:
  // Declared before the other members and so initialised first; the constructor's runs write into
  // it.
  TempFolder dir_{"join"};
  std::string options_;
  int shares_ = 1;
  bool ok_ = false;
  std::string notes_;
  std::string sharesNotes_;
};

// The scan has 2 densities, 2 biases, 3 sizes and 3 runs of each, 36 runs in all, cut into 7
// shares. The tori have 36, 144 and 80 sites, so the shares have to be cut across runs of unequal
// work.
TEST(ScanJoin, SharesOfThreeSizesJoinToTheWholeScan) {
  const ShardedScan sharded("--density 0.2,0.6 --bias 0.7,0.9 --size 6,12,4x20 --runs 3 --steps 15",
                            7);
  ASSERT_TRUE(sharded.ok());
  const std::string whole = readFile(sharded.file("whole.csv"));
  const std::string wholeSeries = readFile(sharded.file("whole-series.csv"));
  // The parts in order, each without its header but the first, are the whole.
  std::string concatenated;
  for (int k = 1; k <= 7; ++k) {
    const std::string text = readFile(sharded.part(k));
    concatenated += k == 1 ? text : text.substr(text.find('\n') + 1);
  }
  // Holds only while each share is an unbroken stretch of the whole table's rows and the shares
  // follow in order of their number.
  EXPECT_EQ(concatenated, whole);

  // Runs tables and series in one list, told apart by their headers.
  const CommandResult joined =
      sharded.join(sharded.allParts(true) + sharded.allParts(),
                   "-o " + sharded.file("joined.csv") + " --series " + sharded.file("js.csv"));
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(joined.err, "");
  EXPECT_EQ(readFile(sharded.file("joined.csv")), whole);
  EXPECT_EQ(readFile(sharded.file("js.csv")), wholeSeries);
  // Without -o the joined table goes to standard output, and it must be the same bytes as the
  // file.
  const CommandResult toStandardOutput = sharded.join(sharded.allParts());
  EXPECT_EQ(toStandardOutput.exitStatus, 0);
  EXPECT_EQ(toStandardOutput.out, whole);
}

// Windows and choices name the runs too: the parts of a scan with two
// windows of other steps and the other generator join as well.
// The closing note of runs to doubt, said once by the join for the whole
// scan as one process says it, and not by each share.
TEST(ScanJoin, TheJoinSaysTheWholeScansNoteOnce) {
  const ShardedScan sharded("--density 0.3,0.4 --size 12 --steps 300 --runs 10", 4);
  ASSERT_TRUE(sharded.ok());
  // The whole scan has to produce a note here; otherwise the comparison at the end could pass with
  // both texts empty.
  ASSERT_NE(sharded.notes().find("not stationary"), std::string::npos) << sharded.notes();
  EXPECT_EQ(sharded.sharesNotes(), "");
  const CommandResult joined = sharded.join(sharded.allParts(), "-o " + sharded.file("j.csv"));
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(joined.err, sharded.notes());
}

// Warmups of 3 and 6 with a measure of 4 give runs of 7 and 10 steps. With 2 densities, 2 sizes
// and 2 runs that is 16 runs, which only their window columns tell apart in places.
TEST(ScanJoin, PartsOfOtherWindowsAndChoicesJoin) {
  const ShardedScan sharded(
      "--density 0.3,0.7 --size 5,9 --runs 2 --warmup 3,6 --measure 4 --generator counter --fill "
      "canonical",
      3);
  ASSERT_TRUE(sharded.ok());
  const CommandResult joined = sharded.join(sharded.allParts() + sharded.allParts(true),
                                            "--series " + sharded.file("s.csv"));
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(joined.out, readFile(sharded.file("whole.csv")));
  EXPECT_EQ(readFile(sharded.file("s.csv")), readFile(sharded.file("whole-series.csv")));
}

// A run of more work than a share leaves shares empty: their parts are the
// header alone, and may be left out of the join.
TEST(ScanJoin, EmptySharesNeedNoPart) {
  // A step covers 6 sites on 2x3 and 40000 on 200x200. All four runs make 80012 sites a step,
  // about 13335 for each of six shares, so one large run is worth about three shares.
  const ShardedScan sharded("--density 0.5 --size 2x3,200 --runs 2 --steps 3", 6);
  ASSERT_TRUE(sharded.ok());
  const std::string whole = readFile(sharded.file("whole.csv"));
  std::vector<int> rows;
  for (int k = 1; k <= 6; ++k) {
    const std::string text = readFile(sharded.part(k));
    // One line less than the newlines, because the header is not a run.
    rows.push_back(static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1);
  }
  EXPECT_EQ(rows, (std::vector<int>{2, 0, 0, 1, 0, 1}));
  EXPECT_EQ(sharded.join(sharded.allParts()).out, whole);
  // Only the three parts that hold runs are given, and out of order.
  const CommandResult withoutEmpty =
      sharded.join(sharded.part(6) + " " + sharded.part(1) + " " + sharded.part(4));
  EXPECT_EQ(withoutEmpty.exitStatus, 0) << withoutEmpty.err;
  EXPECT_EQ(withoutEmpty.out, whole);
}

// The onset at each time and the nucleation rate come from the runs table
// alone: the join writes them as the whole scan does.
TEST(ScanJoin, TheOnsetAtEachTimeAndTheRateJoinAsTheWholeScanWritesThem) {
  // Three densities with 6 runs each. A run lasts 300 + 900 = 1200 steps, so the onset times asked
  // for below are the run's end and a step inside the measuring window.
  const std::string options =
      "--density 0.12:0.2:0.04 --size 24 --runs 6 --warmup 300 --measure 900";
  const ShardedScan sharded(options, 4);
  ASSERT_TRUE(sharded.ok());
  // Both commands get the same options and differ only in the names of their files, so a
  // difference in the tables can only come from joining.
  const auto tables = [&](const std::string& name) {
    return " --onset-times 1200,400 --phase " + sharded.file(name + "-phase.csv") + " --summary " +
           sharded.file(name + "-summary.csv") + " -o " + sharded.file(name + ".csv");
  };
  // The fixture's own whole scan wrote no phase or summary table, so the scan is run again with
  // them as the reference.
  ASSERT_EQ(runScan(options + tables("scan")).exitStatus, 0);
  const CommandResult joined = sharded.join(sharded.allParts(), tables("joined"));
  ASSERT_EQ(joined.exitStatus, 0) << joined.err;
  const std::string phase = readFile(sharded.file("joined-phase.csv"));
  const std::string summary = readFile(sharded.file("joined-summary.csv"));
  EXPECT_EQ(phase, readFile(sharded.file("scan-phase.csv")));
  EXPECT_EQ(summary, readFile(sharded.file("scan-summary.csv")));
  const auto lines = csvRows(phase);
  // One row for each onset time, in the order asked for, 1200 before 400, and not sorted.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("onset_time"), "1200");
  EXPECT_EQ(lines[1].at("onset_time"), "400");
  // Makes sure that the equal summaries above hold a rate's upper bound and do not agree merely
  // because the field is empty.
  EXPECT_NE(csvRows(summary).at(0).at("nucleation_rate_high"), "");
}

TEST(ScanJoin, APartNotExactlyItsShareIsNamedAndNothingIsWritten) {
  // Share 2 of these 16 runs starts with the last 6x6 run at density 0.6 and goes on with two
  // 10x10 runs at 0.2. It therefore spans a change of size, and the expected messages below quote
  // these runs.
  const ShardedScan sharded("--density 0.2,0.6 --size 6,10 --runs 4 --steps 10", 4);
  ASSERT_TRUE(sharded.ok());
  // Part 2 (three runs), line by line, header first.
  std::vector<std::string> lines;
  {
    const std::string text = readFile(sharded.part(2));
    for (std::size_t at = 0; at < text.size();) {
      // Each line keeps its newline, so joining lines gives back the exact bytes. The loop moves
      // on only because the table ends in a newline.
      const std::size_t end = text.find('\n', at) + 1;
      lines.push_back(text.substr(at, end - at));
      at = end;
    }
  }
  ASSERT_EQ(lines.size(), 4u);
  const auto joined = [](const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& line : parts) text += line;
    return text;
  };
  const std::string bad = sharded.file("bad.csv");
  // Removes the last 5 bytes, the final newline among them, so the last row is incomplete.
  writeFile(sharded.file("cut-mid-line.csv"), joined(lines).substr(0, joined(lines).size() - 5));
  // Each line left is complete and valid; only the comparison with the share's runs can show that
  // the last one is missing.
  writeFile(sharded.file("cut-at-line.csv"), joined({lines[0], lines[1], lines[2]}));
  writeFile(sharded.file("reordered.csv"), joined({lines[0], lines[1], lines[3], lines[2]}));
  writeFile(sharded.file("extra-row.csv"),
            joined({lines[0], lines[1], lines[2], lines[3], lines[3]}));
  writeFile(sharded.file("header-only.csv"), lines[0]);
  writeFile(sharded.file("no-header.csv"), joined({lines[1], lines[2], lines[3]}));
  // These parts come from the program itself with one choice changed, so they are well formed but
  // belong to another scan. A window of 8 and 2 keeps the 10 steps of the default 9 and 1, so the
  // steps column alone would not give it away. With --first-second 9 the share's first run has
  // second 9 + 3 = 12, which its message quotes.
  for (const auto& [name, options] :
       {std::pair<std::string, std::string>{"other-runs.csv", "--steps 10 --runs 5"},
        {"other-second.csv", "--steps 10 --runs 4 --first-second 9"},
        {"other-generator.csv", "--steps 10 --runs 4 --generator counter"},
        {"other-window.csv", "--runs 4 --warmup 8 --measure 2"}}) {
    ASSERT_EQ(runScan("--density 0.2,0.6 --size 6,10 --shard 2/4 " + options + " -o " +
                      sharded.file(name))
                  .exitStatus,
              0);
  }
  const std::string p1 = sharded.part(1), p3 = sharded.part(3), p4 = sharded.part(4);
  // The genuine parts of the other three shares; each case adds its own version of share 2, or
  // none.
  const std::string others = p1 + " " + p3 + " " + p4 + " ";
  struct Case {
    std::string parts;
    std::string message;
  };
  const Case cases[] = {
      {others,
       "share 2 of 4 is missing: no part starts with its first run "
       "'1700000003,0.6,0.9,6,6,10,9,1,bernoulli,random,lcg,none'"},
      {others + sharded.part(2) + " " + sharded.part(2), "part-2.csv and "},
      {others + sharded.part(2) + " " + sharded.file("other-runs.csv"), "other-runs.csv:2: '"},
      {others + sharded.file("other-generator.csv"),
       "other-generator.csv:2: '1700000003,0.6,0.9,6,6,10,9,1,bernoulli,random,counter,none' is "
       "the"},
      {others + sharded.file("other-window.csv"),
       "other-window.csv:2: '1700000003,0.6,0.9,6,6,10,8,2,bernoulli,random,lcg,none' is the"},
      {others + sharded.file("other-second.csv"),
       "other-second.csv:2: '12,0.6,0.9,6,6,10,9,1,bernoulli,random,lcg,none' is the first run of "
       "no "
       "share of 4"},
      {others + sharded.file("reordered.csv"),
       "reordered.csv:3: '1700000001,0.2,0.9,10,10,10,9,1,bernoulli,random,lcg,none' where share 2 "
       "of 4 "
       "has '1700000000,"},
      {others + sharded.file("cut-mid-line.csv"), "cut-mid-line.csv:"},
      {others + sharded.file("cut-at-line.csv"),
       "cut-at-line.csv: cut short after line 3: share 2 of 4 goes on with '1700000001,"},
      {others + sharded.file("extra-row.csv"), "extra-row.csv:"},
      {others + sharded.part(2) + " " + sharded.file("header-only.csv"),
       "header-only.csv: no runs"},
      {others + sharded.file("no-header.csv"),
       "no-header.csv:1: not the header of a runs table or a series"},
      {others + sharded.series(2), "series-2.csv: a part of the series: give --series FILE.csv"},
      {others + sharded.file("none.csv"), "cannot read " + sharded.file("none.csv")},
  };
  for (const Case& c : cases) {
    // Each case runs once to standard output and once to a file, since a join that wrote while it
    // was still checking would leave rows in either place.
    for (const std::string& output : {std::string("-"), bad}) {
      const CommandResult result = sharded.join(c.parts, "-o " + output);
      EXPECT_EQ(result.exitStatus, 2) << c.message;
      EXPECT_NE(result.err.find(c.message), std::string::npos) << c.message << ": " << result.err;
      EXPECT_EQ(result.err.rfind("nelvar-scan: ", 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_EQ(result.out, "") << c.message;
    }
  }
  EXPECT_EQ(readFile(bad), "");
  // The series is checked as the table is: a part of the series cut short.
  writeFile(sharded.file("series-cut.csv"), readFile(sharded.series(3)).substr(0, 200));
  // The runs tables in this join are all genuine, so the refusal can only come from the shortened
  // series.
  const std::string series = sharded.series(1) + " " + sharded.series(2) + " " +
                             sharded.file("series-cut.csv") + " " + sharded.series(4);
  const CommandResult seriesCut = sharded.join(others + sharded.part(2) + " " + series,
                                               "-o " + bad + " --series " + sharded.file("bs.csv"));
  EXPECT_EQ(seriesCut.exitStatus, 2);
  EXPECT_NE(seriesCut.err.find("series-cut.csv:"), std::string::npos) << seriesCut.err;
  // The text read above would be empty for an empty file too; the folder's names show that no file
  // was created at all.
  const std::vector<std::string> files = sharded.dir().names();
  EXPECT_EQ(std::count(files.begin(), files.end(), "bad.csv"), 0);
  EXPECT_EQ(std::count(files.begin(), files.end(), "bs.csv"), 0);
}

// `text` (a table, header first) with the field of `column` on line
// `line` (from 1) set to `value`.
std::string withField(const std::string& text, std::size_t line, const std::string& column,
                      const std::string& value) {
  std::vector<std::string> lines = csvLines(text);
  const std::vector<std::string> header = csvFields(lines.at(0));
  // A column missing from the header gives the header's size as index, and the checked access
  // below then throws instead of changing another field.
  const auto at =
      static_cast<std::size_t>(std::find(header.begin(), header.end(), column) - header.begin());
  std::vector<std::string> fields = csvFields(lines.at(line));
  fields.at(at) = value;
  std::string row;
  for (const std::string& field : fields) row += (row.empty() ? "" : ",") + field;
  lines.at(line) = row;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Parts that name the right runs but hold what no run of this scan has: a
// value outside its column's range, the columns of another --sample-every,
// a series whose counts do not make its run. Each is refused in one line,
// naming the part and its line, with nothing written.
TEST(ScanJoin, APartWithValuesNoRunOfTheScanHasIsRefused) {
  // Kept without --sample-every so that partOf can add another value of it, while the fixture's
  // own parts sample every 5 steps.
  const std::string options = "--density 0.2,0.6 --size 6,10 --runs 4 --steps 10";
  const ShardedScan sharded(options + " --sample-every 5", 4);
  ASSERT_TRUE(sharded.ok());
  const std::string table = readFile(sharded.part(2));
  const std::string series = readFile(sharded.series(2));
  // Writes the altered text and returns its path, so a case can create its file in the place where
  // it names it.
  const auto forged = [&](const std::string& name, const std::string& text) {
    writeFile(sharded.file(name), text);
    return sharded.file(name);
  };
  // Lets the program make share 2 with another sampling, so the part names the right runs and only
  // its sampled columns differ.
  const auto partOf = [&](const std::string& name, const std::string& sampling) {
    EXPECT_EQ(
        runScan(options + " " + sampling + " --shard 2/4 -o " + sharded.file(name)).exitStatus, 0);
    return sharded.file(name);
  };
  // Step 0's counts and net current, both one more: they agree, but not
  // with the runs table's current_first.
  const std::vector<std::string> first = csvFields(csvLines(series).at(1));
  // Fields 6 and 14 of a series row are A_N and TOT; raising both by one keeps the row consistent
  // in itself.
  std::string shifted = withField(series, 1, "A_N", std::to_string(std::stoi(first.at(6)) + 1));
  shifted = withField(shifted, 1, "TOT", std::to_string(std::stoi(first.at(14)) + 1));
  // Step 2's B_S far past B's particles, TOT made to agree.
  const std::vector<std::string> third = csvFields(csvLines(series).at(3));
  // Row 3 is step 2, as steps count from 0. The run is on a 6x6 torus of 36 sites, so 999 is
  // impossible. TOT gets the same increase, 999 less the old B_S, so the net current still agrees
  // and only the particle count can reveal the row.
  std::string crowded = withField(series, 3, "B_S", "999");
  crowded = withField(crowded, 3, "TOT",
                      std::to_string(std::stoi(third.at(14)) + 999 - std::stoi(third.at(12))));
  const std::string sampling = "a part of another --sample-every";
  struct Case {
    std::string part;    // in place of part-2.csv
    std::string series;  // in place of series-2.csv, or none
    std::string message;
  };
  // Building this array writes the forged files, so they exist before the first join. In the
  // sampling messages, 10 steps sampled every 5 give 2 samples, and the window of the last step
  // holds 1 of them.
  const Case cases[] = {
      {forged("a.csv", withField(table, 1, "A", "99999")), "",
       "a.csv:2: A: '99999' is not a count within the torus, from 0 to rows x cols"},
      {forged("b.csv", withField(table, 2, "B", "-3")), "",
       "b.csv:3: B: '-3' is not a count within the torus with A"},
      {forged("share.csv", withField(table, 1, "jammed_share", "1.5")), "",
       "share.csv:2: jammed_share: '1.5' is not within [0, 1]"},
      {forged("blocked.csv", withField(table, 3, "blocked", "-0.1")), "",
       "blocked.csv:4: blocked: '-0.1' is not within [0, 1]"},
      // A current of more hops than the run has particles.
      {forged("current.csv", withField(table, 1, "current_first", "1119")), "",
       "current.csv:2: current_first: '1119' is not a net current within the particles, from "
       "-(A + B) to A + B"},
      {forged("late.csv", withField(table, 2, "current_late", "1e+308")), "",
       "late.csv:3: current_late: '1e+308' is not a net current within the particles"},
      {forged("flag.csv", withField(table, 1, "draws_wrapped", "2")), "",
       "flag.csv:2: draws_wrapped: '2' is not a value of its column"},
      {forged("density.csv", withField(table, 1, "density_actual", "nan")), "",
       "density.csv:2: density_actual: 'nan' is not a value of its column"},
      {forged("stationary.csv", withField(table, 1, "stationary", "1")), "",
       "stationary.csv:2: drift_z: '' is not beside its stationary flag"},
      {forged("tau.csv", withField(table, 1, "tau_jam", "3")), "",
       "tau.csv:2: tau_jam is not as sampling every 5 steps gives it (2 samples, 1 in the window)"},
      {partOf("never.csv", "--sample-every 0"), "",
       "never.csv:2: phi_max is not as sampling every 5 steps gives it (2 samples, 1 in the "
       "window): " +
           sampling},
      {partOf("sparse.csv", "--sample-every 20"), "",
       "sparse.csv:2: phi_max is not as sampling every 5 steps gives it"},
      {partOf("default.csv", ""), "", "default.csv:2: phi_max is not as sampling every 5 steps"},
      {sharded.part(2), forged("s-tot.csv", withField(series, 4, "TOT", "1000")),
       "s-tot.csv:5: not the counts of a step: whole numbers from 0 and their net current"},
      {sharded.part(2), forged("s-many.csv", crowded), "s-many.csv:4: "},
      {sharded.part(2), forged("s-first.csv", shifted),
       "s-first.csv:2: net current " + std::to_string(std::stoi(first.at(14)) + 1) +
           " where the runs table's current_first is " + first.at(14) +
           ": a series of another scan"},
  };
  // Shares 1, 3 and 4 stay genuine in all cases, so share 2 is the only possible cause of a
  // refusal.
  std::string parts, seriesParts;
  for (const int k : {1, 3, 4}) {
    parts += sharded.part(k) + " ";
    seriesParts += sharded.series(k) + " ";
  }
  const std::string bad = sharded.file("bad.csv");
  for (const Case& c : cases) {
    std::string named = parts;
    named.append(c.part).append(" ").append(seriesParts);
    // A case that alters only the runs table is joined with the genuine series of share 2, as a
    // series has to be given for --series.
    named += c.series.empty() ? sharded.series(2) : c.series;
    for (const std::string& output : {std::string("-"), bad}) {
      const CommandResult result =
          sharded.join(named, "-o " + output + " --series " + sharded.file("bad-series.csv"));
      EXPECT_EQ(result.exitStatus, 2) << c.message;
      // The message must stand right after the program's name, with the folder put in front of it;
      // each case's message therefore begins with the name of the file at fault.
      EXPECT_EQ(result.err.rfind("nelvar-scan: " + sharded.file(c.message), 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_EQ(result.out, "") << c.message;
    }
  }
  // Joined as they were made, with the same --sample-every, the parts are the whole scan.
  const CommandResult joined = sharded.join(parts + sharded.part(2), "");
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(joined.out, readFile(sharded.file("whole.csv")));
  const std::vector<std::string> files = sharded.dir().names();
  EXPECT_EQ(std::count(files.begin(), files.end(), "bad.csv"), 0);
  EXPECT_EQ(std::count(files.begin(), files.end(), "bad-series.csv"), 0);
}

// The second pass, which writes, must read what the first checked: a part
// rewritten in between (here by the test, between the passes) is refused.
TEST(ScanJoin, APartChangedBetweenThePassesIsRefused) {
  const ShardedScan sharded("--density 0.3 --size 6 --runs 6 --steps 10", 3);
  ASSERT_TRUE(sharded.ok());
  // Must describe the same scan as the fixture's options above, because the join takes the
  // expected runs of each share from the plan parsed here.
  const std::string arguments[] = {"nelvar-scan", "--density", "0.3",     "--size", "6",
                                   "--runs",      "6",         "--steps", "10"};
  std::vector<const char*> argv;
  // The pointers refer to the strings in arguments, which have to outlive the parsing.
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  ScanOptions options;
  std::string text;
  ASSERT_EQ(parseScanOptions(static_cast<int>(argv.size()), argv.data(), options, text),
            ParseOutcome::run)
      << text;
  const ScanJob job = scanJobOf(options);
  const std::string original = readFile(sharded.part(2));
  // Still a valid part of this share: one measure read a digit otherwise.
  const std::string velocity = csvRows(original).at(0).at("velocity");
  // One more digit, as 0.25 would become 0.251: the row still names the same run and has the same
  // number of columns, so only a comparison with what the first pass read can find it.
  const std::string changed = withField(original, 1, "velocity", velocity + "1");
  ASSERT_NE(changed, original);
  // The round without a change is the control: a second pass over the same files has to succeed.
  for (const bool change : {false, true}) {
    // Puts the genuine part back first, so that each round begins with matching files.
    writeFile(sharded.part(2), original);
    ScanJoin join(job.plan, job.choices, 3, {sharded.part(1), sharded.part(2), sharded.part(3)},
                  false);
    std::uint64_t runs = 0;
    // Returns true for each run, so the callback never gives a reason to stop and a failed pass is
    // the join's own doing.
    const auto count = [&runs](const JoinedRun&) { return ++runs > 0; };
    // The order matters: the shares are matched, then the first pass reads the parts, and only
    // then may the file change.
    ASSERT_TRUE(join.matchShares() && join.forEachRun(count)) << join.error();
    if (change) writeFile(sharded.part(2), changed);
    EXPECT_EQ(join.forEachRun(count), !change) << join.error();
    EXPECT_EQ(join.error(), change ? sharded.part(2) +
                                         ": changed while the join read it: give "
                                         "the parts again"
                                   : "");
  }
}

TEST(ScanJoin, OptionsThatDoNotMakeAJoinAreRefused) {
  const TempFolder dir{"join"};
  const std::string part = dir.file("p.csv");
  // A header without runs is enough, since these cases are about the options and not about what
  // the part holds.
  writeFile(part, runsTableHeader());
  struct Case {
    std::string arguments;
    std::string message;
  };
  // An output with the name of a part is refused because writing it would destroy the input; the
  // part has to survive the refusal.
  const Case cases[] = {
      {"--join " + part, "--join: give --shards N, the N of the parts' --shard K/N"},
      {"--shards 4", "--shards: only with --join"},
      {part,
       "unexpected argument '" + part + "': nelvar-scan takes names of files only with --join"},
      {"--shards 0 --join " + part, "--shards: '0' is not a whole number from 1 to 1000000"},
      {"--shards 2 --shard 1/2 --join " + part, "--join: joins every share, give no --shard"},
      {"--shards 2 --summary " + part + " --join " + part,
       "--summary: '" + part + "' is one of the parts"},
      {"--shards 2 --join", "--join: name the parts, the files that --shard K/N wrote"},
      {"--shards 2 --join -", "--join: name the parts as files, not '-'"},
      {"--shards 2 -o " + part + " --join " + part, "-o: '" + part + "' is one of the parts"},
      {"--shards 2 --series " + dir.file("s.csv") + " --join " + part,
       "--series: no part of the series among the parts"},
  };
  for (const Case& c : cases) {
    const CommandResult result = runScan(c.arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.arguments;
    EXPECT_EQ(result.err.rfind("nelvar-scan: " + c.message, 0), 0u)
        << c.arguments << ": " << result.err;
    EXPECT_EQ(result.out, "");
  }
  // The part is still there and neither s.csv nor another file has appeared beside it.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"p.csv"});
}

}  // namespace
