// The real programs, run as a user runs them, with the clock frozen.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/report_run.h"
#include "model/lattice.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace {

constexpr long long goldenSecond = 1700000000;

struct Program {
  const char* name;
  const char* path;
  double density;
};

const Program dense{"dense", NELVAR_DENSE_PROGRAM, 0.5};
const Program sparse{"sparse", NELVAR_SPARSE_PROGRAM, 0.1};

std::string golden(const Program& program) {
  return readFile(std::string(NELVAR_TEST_DATA_DIR) + "/" + program.name + "-1700000000.txt");
}

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

// `feed` is a shell fragment with PROGRAM where the frozen program goes.
CommandResult runAt(const Program& program, long long second,
                    const std::string& feed = "PROGRAM </dev/null") {
  std::string command = feed;
  command.replace(command.find("PROGRAM"), 7, frozenClock(second) + "timeout 20 " + program.path);
  return runCommand(command);
}

// The report the model library writes for a seed, with input at end of file.
std::string libraryReport(double density, std::uint32_t seed) {
  lattice = Lattice(30, 30, density, seed);
  std::istringstream noInput;
  std::streambuf* savedInput = std::cin.rdbuf(noInput.rdbuf());
  CapturedOutput out;
  runReport();
  std::cin.rdbuf(savedInput);
  return out.text();
}

// Built with NELVAR_TRACE=ON, the programs write trace lines among the
// report; only the trace test below applies to them then.
class Report : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    if (NELVAR_PROGRAMS_TRACED) GTEST_SKIP() << "the programs were built with NELVAR_TRACE=ON";
  }
};

TEST_P(Report, MatchesTheReferenceReportByteForByte) {
  const CommandResult run = runAt(GetParam(), goldenSecond);
  ASSERT_FALSE(golden(GetParam()).empty());
  EXPECT_EQ(run.out, golden(GetParam()));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
}

TEST_P(Report, SeedIsTheClockSecondWrappedTo32Bits) {
  const CommandResult run = runAt(GetParam(), goldenSecond + (1LL << 32));
  EXPECT_EQ(run.out, golden(GetParam()));
}

TEST_P(Report, EverySecondGivesTheLibraryRunWithThatSeed) {
  for (const long long second :
       {0LL, 1LL, 1700000001LL, 2147483647LL, 2147483648LL, 4294967295LL}) {
    const CommandResult run = runAt(GetParam(), second);
    EXPECT_EQ(run.exitStatus, 0) << "second " << second;
    EXPECT_EQ(run.out, libraryReport(GetParam().density, static_cast<std::uint32_t>(second)))
        << "second " << second;
  }
}

TEST_P(Report, RunsInTheSameSecondAgreeAndOtherSecondsDiffer) {
  const std::string first = runAt(GetParam(), goldenSecond + 5).out;
  EXPECT_EQ(runAt(GetParam(), goldenSecond + 5).out, first);
  EXPECT_NE(runAt(GetParam(), goldenSecond + 6).out, first);
}

// Whatever standard input holds, the run ends by itself right after the prompt.
TEST_P(Report, EndsRightAfterThePromptWhateverTheInput) {
  const std::vector<std::string> inputs = {"PROGRAM <&-", "PROGRAM </dev/null",
                                           "printf x | PROGRAM", "printf 'x\\n' | PROGRAM",
                                           "head -c 3000000 /dev/urandom | PROGRAM"};
  for (const std::string& input : inputs) {
    const CommandResult run = runAt(GetParam(), goldenSecond, input);
    EXPECT_EQ(run.exitStatus, 0) << input;
    EXPECT_EQ(run.err, "") << input;
    EXPECT_EQ(run.out, golden(GetParam())) << input;
  }
}

// A report that could not be written must not end as a success. The clock
// is left alone here: faketime would open a file on the closed descriptor.
TEST_P(Report, LostOutputFailsWithOneLineOnStandardError) {
  for (std::string feed : {"PROGRAM </dev/null >/dev/full", "PROGRAM </dev/null >&-"}) {
    const CommandResult run = runCommand(feed.replace(feed.find("PROGRAM"), 7, GetParam().path));
    EXPECT_EQ(run.exitStatus, 1) << feed;
    EXPECT_EQ(run.err.rfind("nelvar: cannot write the report to standard output", 0), 0u) << feed;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << feed;
  }
}

TEST_P(Report, BrokenPipeEndsPromptly) {
  const CommandResult run = runAt(GetParam(), goldenSecond, "PROGRAM </dev/null | head -n 3");
  const std::string report = golden(GetParam());
  std::size_t third = 0;
  for (int k = 0; k < 3; ++k) third = report.find('\n', third) + 1;
  EXPECT_EQ(run.out, report.substr(0, third));
}

TEST_P(Report, LostOutputDoesNotWaitForInput) {
  ChildProcess run("exec " + frozenClock(goldenSecond) + GetParam().path + " >/dev/full");
  EXPECT_EQ(run.waitForExit(10000), 1);
}

// At a console: nothing after the final autocorrelation line until a
// character arrives, then the prompt without a line end, then a second wait.
TEST_P(Report, WaitsForInputBeforeAndAfterThePrompt) {
  const std::string report = golden(GetParam());
  const std::string prompt = "Premi un tasto per finire ";
  const std::string beforePrompt = report.substr(0, report.size() - prompt.size());
  ChildProcess run("exec " + frozenClock(goldenSecond) + GetParam().path);
  ASSERT_TRUE(run.readUntilEnding(beforePrompt.substr(beforePrompt.rfind(" autoc ")), 10000));
  EXPECT_EQ(run.output(), beforePrompt);
  EXPECT_TRUE(run.staysQuietFor(300));
  run.send("x");
  ASSERT_TRUE(run.readUntilEnding(prompt, 10000));
  EXPECT_EQ(run.output(), report);
  EXPECT_TRUE(run.staysQuietFor(300));
  run.send("y");
  EXPECT_EQ(run.waitForExit(10000), 0);
  EXPECT_EQ(run.output(), report);
}

// At a terminal each read waits for a whole line: an empty line ends the
// first wait, and a character typed at the prompt counts once Enter is hit.
TEST_P(Report, WaitsForLinesAtATerminal) {
  const std::string report = golden(GetParam());
  const std::string prompt = "Premi un tasto per finire ";
  const std::string lastLine = report.substr(report.rfind(" autoc "));
  ChildProcess run("exec " + frozenClock(goldenSecond) + GetParam().path,
                   ChildProcess::Input::terminal);
  ASSERT_TRUE(run.readUntilEnding(lastLine.substr(0, lastLine.size() - prompt.size()), 10000));
  EXPECT_TRUE(run.staysQuietFor(300));
  run.send("\n");
  ASSERT_TRUE(run.readUntilEnding(prompt, 10000));
  EXPECT_TRUE(run.staysQuietFor(300));
  run.send("y");
  EXPECT_TRUE(run.staysQuietFor(300));
  run.send("\n");
  EXPECT_EQ(run.waitForExit(10000), 0);
  EXPECT_EQ(run.output(), report);
}

INSTANTIATE_TEST_SUITE_P(BothConfigurations, Report, ::testing::Values(dense, sparse),
                         [](const auto& programInfo) {
                           return std::string(programInfo.param.name);
                         });

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TraceReport : public ::testing::TestWithParam<Program> {};

TEST_P(TraceReport, TraceLinesInterleaveWithTheUnchangedReport) {
  const CommandResult run = runAt(GetParam(), goldenSecond);
  ASSERT_EQ(run.exitStatus, 0);

  // Each incoming-count trace is a line end, then its own line: removing both,
  // and every sweep trace line, must leave the plain report.
  std::string plain;
  int sweepLines = 0;
  bool borderRowSeen = false;
  bool borderColumnSeen = false;
  bool rowOneColumnTwelveSeen = false;
  const std::vector<std::string> lines = linesOf(run.out);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line.rfind("posizione ", 0) == 0) {
      ++sweepLines;
      rowOneColumnTwelveSeen |= line.rfind("posizione 112regola ", 0) == 0;
      EXPECT_TRUE(line.size() > 18 && line[line.size() - 1] >= '1' && line[line.size() - 1] <= '5')
          << line;
      continue;
    }
    if (line.empty() && k + 1 < lines.size() && lines[k + 1].rfind("siAffacciano( ", 0) == 0) {
      const std::string& count = lines[++k];
      EXPECT_EQ(count.substr(count.size() - 2), ") ") << count;
      borderRowSeen |=
          count.rfind("siAffacciano( -1, ", 0) == 0 || count.rfind("siAffacciano( 30, ", 0) == 0;
      borderColumnSeen |=
          count.find(", -1, ") != std::string::npos || count.find(", 30, ") != std::string::npos;
      continue;
    }
    plain += line;
    if (k + 1 < lines.size()) plain += '\n';
  }
  EXPECT_EQ(plain, golden(GetParam()));
  EXPECT_EQ(sweepLines, 100 * 900);
  EXPECT_TRUE(rowOneColumnTwelveSeen);
  EXPECT_TRUE(borderRowSeen);
  EXPECT_TRUE(borderColumnSeen);
}

std::vector<Program> tracedPrograms() {
  std::vector<Program> programs = {{"dense", NELVAR_TRACE_PROGRAM, 0.5}};
  if (NELVAR_PROGRAMS_TRACED) programs.insert(programs.end(), {dense, sparse});
  return programs;
}

INSTANTIATE_TEST_SUITE_P(TracedPrograms, TraceReport, ::testing::ValuesIn(tracedPrograms()));

}  // namespace
