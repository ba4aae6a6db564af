#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "scan/tables.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

const std::string scan = NELVAR_SCAN_PROGRAM;

CommandResult runScan(const std::string& arguments) {
  return runCommand(shellQuoted(scan) + " --quiet " + arguments);
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The scan of `options` done whole and in `shares` shares, with both
// tables: whole.csv, whole-series.csv, part-K.csv and series-K.csv.
class ShardedScan {
 public:
  ShardedScan(std::string options, int shares) : options_(std::move(options)), shares_(shares) {
    ok_ = runScan(options_ + " -o " + file("whole.csv") + " --series " + file("whole-series.csv"))
              .exitStatus == 0;
    for (int k = 1; k <= shares; ++k) {
      const std::string n = std::to_string(k);
      ok_ = ok_ && runScan(options_ + " --shard " + n + "/" + std::to_string(shares) + " -o " +
                           part(k) + " --series " + file("series-" + n + ".csv"))
                           .exitStatus == 0;
    }
  }

  bool ok() const { return ok_; }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string part(int k) const { return file("part-" + std::to_string(k) + ".csv"); }
  std::string series(int k) const { return file("series-" + std::to_string(k) + ".csv"); }
  // The join of the parts named in `parts`, with `extra` options.
  CommandResult join(const std::string& parts, const std::string& extra = "") const {
    return runScan(options_ + " --shards " + std::to_string(shares_) + " " + extra + " --join " +
                   parts);
  }
  std::string allParts(bool series = false) const {
    std::string names;
    for (int k = shares_; k >= 1; --k) names += (series ? this->series(k) : part(k)) + " ";
    return names;
  }
  const TempFolder& dir() const { return dir_; }

 private:
  TempFolder dir_{"join"};
  std::string options_;
  int shares_ = 1;
  bool ok_ = false;
};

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
  EXPECT_EQ(concatenated, whole);

  // Runs tables and series in one list, told apart by their headers.
  const CommandResult joined =
      sharded.join(sharded.allParts(true) + sharded.allParts(),
                   "-o " + sharded.file("joined.csv") + " --series " + sharded.file("js.csv"));
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(joined.err, "");
  EXPECT_EQ(readFile(sharded.file("joined.csv")), whole);
  EXPECT_EQ(readFile(sharded.file("js.csv")), wholeSeries);
  const CommandResult toStandardOutput = sharded.join(sharded.allParts());
  EXPECT_EQ(toStandardOutput.exitStatus, 0);
  EXPECT_EQ(toStandardOutput.out, whole);
}

// Windows and choices name the runs too: the parts of a scan with two
// windows of other steps and the other generator join as well.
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
  const ShardedScan sharded("--density 0.5 --size 2x3,200 --runs 2 --steps 3", 6);
  ASSERT_TRUE(sharded.ok());
  const std::string whole = readFile(sharded.file("whole.csv"));
  std::vector<int> rows;
  for (int k = 1; k <= 6; ++k) {
    const std::string text = readFile(sharded.part(k));
    rows.push_back(static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1);
  }
  EXPECT_EQ(rows, (std::vector<int>{2, 0, 0, 1, 0, 1}));
  EXPECT_EQ(sharded.join(sharded.allParts()).out, whole);
  const CommandResult withoutEmpty =
      sharded.join(sharded.part(6) + " " + sharded.part(1) + " " + sharded.part(4));
  EXPECT_EQ(withoutEmpty.exitStatus, 0) << withoutEmpty.err;
  EXPECT_EQ(withoutEmpty.out, whole);
}

TEST(ScanJoin, APartNotExactlyItsShareIsNamedAndNothingIsWritten) {
  const ShardedScan sharded("--density 0.2,0.6 --size 6,10 --runs 4 --steps 10", 4);
  ASSERT_TRUE(sharded.ok());
  // Part 2 (three runs), line by line, header first.
  std::vector<std::string> lines;
  {
    const std::string text = readFile(sharded.part(2));
    for (std::size_t at = 0; at < text.size();) {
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
  writeFile(sharded.file("cut-mid-line.csv"), joined(lines).substr(0, joined(lines).size() - 5));
  writeFile(sharded.file("cut-at-line.csv"), joined({lines[0], lines[1], lines[2]}));
  writeFile(sharded.file("reordered.csv"), joined({lines[0], lines[1], lines[3], lines[2]}));
  writeFile(sharded.file("extra-row.csv"),
            joined({lines[0], lines[1], lines[2], lines[3], lines[3]}));
  writeFile(sharded.file("header-only.csv"), lines[0]);
  writeFile(sharded.file("no-header.csv"), joined({lines[1], lines[2], lines[3]}));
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
  const std::string series = sharded.series(1) + " " + sharded.series(2) + " " +
                             sharded.file("series-cut.csv") + " " + sharded.series(4);
  const CommandResult seriesCut = sharded.join(others + sharded.part(2) + " " + series,
                                               "-o " + bad + " --series " + sharded.file("bs.csv"));
  EXPECT_EQ(seriesCut.exitStatus, 2);
  EXPECT_NE(seriesCut.err.find("series-cut.csv:"), std::string::npos) << seriesCut.err;
  const std::vector<std::string> files = sharded.dir().names();
  EXPECT_EQ(std::count(files.begin(), files.end(), "bad.csv"), 0);
  EXPECT_EQ(std::count(files.begin(), files.end(), "bs.csv"), 0);
}

TEST(ScanJoin, OptionsThatDoNotMakeAJoinAreRefused) {
  const TempFolder dir{"join"};
  const std::string part = dir.file("p.csv");
  writeFile(part, runsTableHeader());
  struct Case {
    std::string arguments;
    std::string message;
  };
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
  EXPECT_EQ(dir.names(), std::vector<std::string>{"p.csv"});
}

}  // namespace
