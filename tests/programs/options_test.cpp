// Both tools' command lines: every refusal is one line that names what is
// wrong in our words, with exit status 2 and nothing written; the help pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// Runs the built nelvar-scan and nelvar-view through a shell and compares exit status, standard
// output and standard error with expected texts, mostly to the byte. Program paths are quoted for
// the shell, but the arguments are pasted in as shell text, so the tables follow shell rules.
// Refusals run in a fresh temporary folder whose removal doubles as the check that nothing was
// written. The later tests take accepted command lines: notes about values that are dropped, the
// help pages and the version text. The tests share only the constants here, so they can run in any
// order.
const std::string scan = NELVAR_SCAN_PROGRAM;
const std::string view = NELVAR_VIEW_PROGRAM;
// Gives nelvar-view a real input, so that the option under test is the only fault. It is pasted in
// unquoted, so the path must hold no space or other character special to the shell.
const std::string report = std::string(NELVAR_TEST_DATA_DIR) + "/dense-1700000000.txt";

// `arguments` is split by the shell, which is how '' comes to pass an empty argument. `message` is
// the whole of standard error except the final line end, which the test adds.
struct BadCommandLine {
  std::string program;
  std::string arguments;
  std::string message;
};

TEST(Options, BadCommandLinesAreRefusedInOneLineOfOurOwn) {
  const std::string s = "nelvar-scan: ";
  const std::string v = "nelvar-view: ";
  // Where a bound depends on other options, the numbers show it: --steps 100 admits onset 50 but
  // not 150, and --warmup 100 with --measure 50 ends at step 150, so 200 is refused. An option
  // that stands where a value belongs, as in "-o --quiet", counts as a missing value, not as a
  // file name.
  const BadCommandLine cases[] = {
      {scan, "--densty 0.5", s + "unknown option --densty (did you mean --density?)"},
      {scan, "--densty=0.5", s + "unknown option --densty (did you mean --density?)"},
      {scan, "-density 0.5", s + "unknown option -density (did you mean --density?)"},
      {scan, "--Density 0.5", s + "unknown option --Density (did you mean --density?)"},
      {scan, "--dens 0.5", s + "unknown option --dens (did you mean --density?)"},
      {scan, "--thread 2", s + "unknown option --thread (did you mean --threads?)"},
      {scan, "--first 5", s + "unknown option --first (did you mean --first-second?)"},
      {scan, "-O t.csv", s + "unknown option -O (did you mean -o?)"},
      {scan, "--frobnicate", s + "unknown option --frobnicate (see --help)"},
      {scan, "--verison", s + "unknown option --verison (did you mean --version?)"},
      {view, "--hepl " + report, v + "unknown option --hepl (did you mean --help?)"},
      {scan, "-x", s + "unknown option -x (see --help)"},
      {scan, "stray",
       s + "unexpected argument 'stray': nelvar-scan takes names of files only with --join (see "
           "--help)"},
      {scan, "--quiet 1",
       s + "unexpected argument '1': nelvar-scan takes names of files only with --join (see "
           "--help)"},
      {scan, "-- 0.5",
       s + "unexpected argument '0.5': nelvar-scan takes names of files only with --join (see "
           "--help)"},
      {scan, "--bias 0.9 --bias 0.75",
       s + "--bias takes one list: give it once, as in --bias 0.9,0.75"},
      {scan, "--density=0.5 --density 0.6",
       s + "--density takes one list: give it once, as in --density 0.5,0.6"},
      {scan, "--steps 5 --steps 5", s + "--steps takes one value; give it once"},
      {scan, "-o a.csv -o b.csv", s + "-o names one file; give it once"},
      {scan, "--density", s + "--density needs a list (see --help)"},
      {scan, "--density ''", s + "--density needs a list (see --help)"},
      {scan, "--steps --runs 3", s + "--steps needs a value (see --help)"},
      {scan, "--svg", s + "--svg needs a file name (see --help)"},
      {scan, "--series=", s + "--series needs a file name (see --help)"},
      {scan, "-o --quiet", s + "-o needs a file name (see --help)"},
      {scan, "--quiet=yes", s + "--quiet takes no value"},
      {scan, "-q=yes", s + "-q takes no value"},
      {scan, "-q=", s + "-q takes no value"},
      {scan, "-o x.csv -q=1", s + "-q takes no value"},
      {scan, "--threads ''", s + "--threads needs a value (see --help)"},
      {scan, "--steps 100 --onset-times 50,150",
       s + "--onset-times: 150 is past the end of the runs, at step 100"},
      {scan, "--warmup 100 --measure 50,200 --onset-times 200",
       s + "--onset-times: 200 is past the end of the runs, at step 150"},
      {scan, "--onset-times 0",
       s + "--onset-times: '0' is not a whole number from 1 to 2147483647"},
      {scan, "--rates-at 4096",
       s + "--rates-at: '4096' is not SIZE@T (a torus and a step, as 1024@100000)"},
      {scan, "--rates-at 64x@10",
       s + "--rates-at: '64x' is not a size N or RxC of whole numbers from 1 to 1073741824"},
      {view, "--chek " + report, v + "unknown option --chek (did you mean --check?)"},
      {view, "--colour " + report, v + "unknown option --colour (see --help)"},
      {view, "-o", v + "-o needs a file name (see --help)"},
      {view, "-o --check " + report, v + "-o needs a file name (see --help)"},
      {view, "-o a.svg -o b.svg " + report, v + "-o names one file; give it once"},
      {view, "--check=yes " + report, v + "--check takes no value"},
      {view, "--check -o a.svg " + report, v + "--check writes no file; leave out -o"},
  };
  // The status is saved in s before rmdir, which would otherwise replace it. rmdir removes only an
  // empty folder, so a file left behind turns the status into 99 and the check for 2 fails.
  for (const BadCommandLine& c : cases) {
    // In a folder of its own, which must stay empty.
    const CommandResult result =
        runCommand("d=$(mktemp -d) && cd \"$d\" && " + shellQuoted(c.program) + " " + c.arguments +
                   " </dev/null; s=$?; rmdir \"$d\" || s=99; exit $s");
    EXPECT_EQ(result.exitStatus, 2) << c.arguments;
    // Equality with exactly one line end rules out a second line, such as a usage text after the
    // refusal.
    EXPECT_EQ(result.err, c.message + "\n") << c.arguments;
    EXPECT_EQ(result.out, "") << c.arguments;
  }
}

// Both tools read a run's options with one reader: the same fault, the same
// line, stating the bounds; numbers are read up to those bounds.
TEST(Options, TheRunOptionsSayTheSameInBothTools) {
  // 1e-320 lies below the smallest normal double, where fewer digits are kept; the message gives
  // that smallest normal value as the least one accepted besides 0.
  const std::string tiny =
      "1e-320 is too close to 0 to be read exactly: give 0, or at least 2.2250738585072014e-308";
  // Several cases sit just past a bound: 2147483648 is one too many, and 2147483000 + 1000 exceeds
  // 2147483647 by 353. --SECOND is no real option but a placeholder that the loop replaces with
  // each tool's own name for it.
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"--steps 0", "--steps: '0' is not a whole number from 1 to 2147483647"},
      {"--measure 2147483648",
       "--measure: '2147483648' is not a whole number from 1 to 2147483647"},
      {"--warmup 2147483000 --measure 1000",
       "--warmup: 2147483000 and --measure 1000 make more than 2147483647 steps"},
      {"--density 1e-320", "--density: " + tiny},
      {"--bias 1e400", "--bias: 1e400 is outside [0, 1]"},
      {"--size 1073741825x1",
       "--size: '1073741825x1' is not a size N or RxC of whole numbers from 1 to 1073741824"},
      {"--generator xorshift", "--generator: 'xorshift' is not one of lcg, counter"},
      {"--SECOND 2305843009213693953",
       "--SECOND: '2305843009213693953' is not a whole number of seconds from "
       "-2305843009213693952 to 2305843009213693952"},
  };
  for (const auto& c : cases) {
    for (const bool isScan : {true, false}) {
      const std::string second = isScan ? "--first-second" : "--second";
      std::string arguments = c.arguments;
      std::string message = c.message;
      // Both texts must begin with the placeholder, since its 8 characters are replaced at
      // position 0 of each. For nelvar-view the message then starts "--second:
      // '2305843009213693953'".
      if (arguments.rfind("--SECOND", 0) == 0) {
        arguments.replace(0, 8, second);
        message.replace(0, 8, second);
      } else if (!isScan) {
        // The other cases name no second, so nelvar-view gets a valid one in front, as in its
        // accepted run below; the case that sets the second itself must not get another.
        arguments.insert(0, "--second 1 ");
      }
      // The -o file would land in the temporary folder, so a tool that created its output before
      // checking its options would be caught by rmdir.
      const CommandResult result =
          runCommand("d=$(mktemp -d) && cd \"$d\" && " + shellQuoted(isScan ? scan : view) + " " +
                     arguments + " -o run." + (isScan ? "csv" : "html") +
                     " </dev/null; s=$?; rmdir \"$d\" || s=99; exit $s");
      EXPECT_EQ(result.exitStatus, 2) << arguments;
      EXPECT_EQ(result.err,
                std::string(isScan ? "nelvar-scan: " : "nelvar-view: ") + message + "\n");
    }
  }
  // One below the bound, and a number that a double cannot hold: read through one, it would come
  // back as 2305843009213693952.
  const std::string last = "2305843009213693951";
  const CommandResult scanned = runCommand(
      shellQuoted(scan) + " --quiet --density 0.5 --runs 1 --steps 1 --first-second " + last);
  EXPECT_EQ(scanned.exitStatus, 0) << scanned.err;
  // Skips the header line, then compares 19 digits plus the 5 characters of ",0.5,". Without a
  // line end, npos + 1 wraps to 0, so the check fails on the text instead of throwing.
  EXPECT_EQ(scanned.out.substr(scanned.out.find('\n') + 1, last.size() + 5), last + ",0.5,");
  const TempFolder dir{"options"};
  // The minus sign joins the digits to try the negative end of the range; only success is checked,
  // and the page goes to the temporary folder.
  const CommandResult played = runCommand(shellQuoted(view) + " --second -" + last +
                                          " --steps 1 -o " + shellQuoted(dir.file("run.html")));
  EXPECT_EQ(played.exitStatus, 0) << played.err;
}

TEST(Options, AValueThatAListGivesTwiceRunsOnceWithANote) {
  const std::string common = shellQuoted(scan) + " --quiet --runs 2 --steps 5 ";
  const CommandResult once = runCommand(common + "--density 0.1,0.5 --size 8");
  // Values are compared as numbers, not as spelled: 0.50 is 0.5, the range 0.1:0.5:0.4 gives 0.1
  // and 0.5 again, and 8x8 is size 8. So 0.5 comes three times yet gets one note, and it is noted
  // before 0.1 because it repeats first.
  const CommandResult twice =
      runCommand(common + "--density 0.1,0.5,0.50,0.1:0.5:0.4 --size 8,8x8");
  ASSERT_EQ(twice.exitStatus, 0) << twice.err;
  EXPECT_EQ(twice.out, once.out);
  EXPECT_EQ(twice.err,
            "nelvar-scan: note: --density: 0.5 appears more than once; it runs once\n"
            "nelvar-scan: note: --density: 0.1 appears more than once; it runs once\n"
            "nelvar-scan: note: --size: 8x8 appears more than once; it runs once\n");
}

// Onset times that no output reads are said to be dropped, not taken silently.
TEST(Options, OnsetTimesWithoutAnOutputThatReadsThemGetANote) {
  const std::string common = shellQuoted(scan) + " --quiet --runs 2 --steps 5 --density 0.5 ";
  const CommandResult unread = runCommand(common + "--onset-times 3 -o /dev/null");
  EXPECT_EQ(unread.exitStatus, 0);
  EXPECT_EQ(unread.err,
            "nelvar-scan: note: --onset-times: only --phase and --svg read them, and neither is "
            "written\n");
  // Asking for --phase is enough to silence the note, even when it goes to /dev/null. Only the
  // option's name is searched for, so other notes would not fail this.
  const CommandResult read = runCommand(common + "--onset-times 3 -o /dev/null --phase /dev/null");
  EXPECT_EQ(read.err.find("--onset-times"), std::string::npos) << read.err;
  const CommandResult rates = runCommand(common + "--rates-at 64@10 -o /dev/null");
  EXPECT_EQ(rates.err,
            "nelvar-scan: note: --rates-at: only --rates reads it, and it is not written\n");
}

TEST(Options, HelpPagesShareOneLayoutAndTheScanShowsEveryDefault) {
  // One page is asked for with --help and the other with -h, so both spellings are exercised.
  const CommandResult scanHelp = runCommand(shellQuoted(scan) + " --help");
  const CommandResult viewHelp = runCommand(shellQuoted(view) + " -h");
  for (const CommandResult& help : {scanHelp, viewHelp}) {
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("usage: nelvar-", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\n  -h, --help "), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
  }
  // Fragments rather than whole rows: the wording around a default may change, but the default
  // itself, often pinned up to its closing bracket, may not.
  for (const char* shown : {"0.05:0.95:0.05)", " 0.9)", "(default: 30)", "(default: 100)",
                            "1700000000)", " 1/1)", "every core", "(default: standard output)",
                            "a 30 x 30 torus, bias 0.9, 100 steps and density 0.5", "or 0.1"}) {
    EXPECT_NE(scanHelp.out.find(shown), std::string::npos) << shown;
  }
  // -q is --quiet: one row, and a command line that gives it runs.
  EXPECT_NE(scanHelp.out.find("\n  -q, --quiet "), std::string::npos) << scanHelp.out;
  const CommandResult quiet =
      runCommand(shellQuoted(scan) + " -q --runs 1 --density 0.5 --steps 2 -o /dev/null");
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
  // The leading line end and two spaces pin each option to the start of a row, so a mention within
  // running text does not count.
  for (const char* row : {"\n  -o FILE.svg ", "\n  -o FILE.html ", "\n  -o FILE.gif ",
                          "\n  --check ", "Exit status: 0 on success, 1 when"}) {
    EXPECT_NE(viewHelp.out.find(row), std::string::npos) << row;
  }
}

// The first line is what help2man and other tools read: name and version.
TEST(Options, VersionNamesTheToolTheBuildAndTheEngineWhateverElseIsGiven) {
  // Spans two lines: the version ends the first, and the build type starts the second, which goes
  // on with ", engine: " and the engine's name.
  const std::string build = std::string(NELVAR_VERSION) + "\n" + NELVAR_BUILD_TYPE + " build";
  // The engines as --engines lists them: the chosen one and the baseline.
  std::string chosen;
  std::string baseline;
  // The names are asked of the program at run time, so the test holds whichever engine is chosen
  // here. A name is the text before the first space; the two marks are tested separately because
  // one line may carry both.
  std::istringstream engines(runCommand(shellQuoted(scan) + " --engines").out);
  for (std::string line; std::getline(engines, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (line.find(", chosen") != std::string::npos) chosen = name;
    if (line.find(", baseline") != std::string::npos) baseline = name;
  }
  // Stops here if the listing no longer has the expected marks, rather than comparing against
  // empty names below.
  ASSERT_FALSE(chosen.empty());
  ASSERT_FALSE(baseline.empty());
  // --version wins over an unknown option, a bad value or a missing report, whether it stands
  // before or after them.
  const struct {
    std::string program;
    std::string command;
  } cases[] = {
      {"nelvar-scan", shellQuoted(scan) + " --version"},
      {"nelvar-view", shellQuoted(view) + " --version"},
      {"nelvar-scan", shellQuoted(scan) + " --density 7 --version --densty"},
      {"nelvar-view", shellQuoted(view) + " --check --version no-such-report.txt"},
  };
  for (const auto& c : cases) {
    const CommandResult result = runCommand(c.command);
    EXPECT_EQ(result.exitStatus, 0) << c.command;
    EXPECT_EQ(result.err, "") << c.command;
    const std::string head = c.program + " " + build + ", engine: ";
    EXPECT_EQ(result.out.rfind(head, 0), 0u) << result.out;
    // substr throws when its start is past the end, so the start is capped: output shorter than
    // the head gives an empty engine name and a plain failure.
    const std::string engine = result.out.substr(std::min(head.size(), result.out.size()));
    EXPECT_EQ(engine, chosen + "\n") << result.out;
  }
  // The variable is set for this one command only. The word "baseline" selects the engine that
  // carries that mark, and the output shows the engine's own name instead.
  const CommandResult forced =
      runCommand("NELVAR_ENGINE=baseline " + shellQuoted(scan) + " --version");
  EXPECT_EQ(forced.out, "nelvar-scan " + build + ", engine: " + baseline + "\n");
  // An engine name that matches nothing still gets the version text, with "none" in place of the
  // engine.
  const CommandResult wrong =
      runCommand("NELVAR_ENGINE=NOSUCH " + shellQuoted(scan) + " --version");
  EXPECT_EQ(wrong.out, "nelvar-scan " + build + ", engine: none\n");
  EXPECT_NE(runCommand(shellQuoted(view) + " --help").out.find("\n  --version "),
            std::string::npos);
}

}  // namespace
