/*
 * Drives both tools through short bash scripts, which Outputs::bash runs inside the test's own
 * temporary folder. The tests compare the exit status, both output streams and the names left in
 * the folder, so a stray temporary file fails them as well. Where a test loops over cases it
 * clears the folder after each one, because the next case counts on finding nothing there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "support/process.h"
#include "support/temp_folder.h"

// The outputs of both tools as a user names them: descriptors, other
// spellings of one file, links, long names, unknown endings, a disk that
// fills, and the signals that stop a scan wherever it waits.
namespace {

namespace fs = std::filesystem;

const std::string scan = NELVAR_SCAN_PROGRAM;
const std::string view = NELVAR_VIEW_PROGRAM;
const std::string report = std::string(NELVAR_TEST_DATA_DIR) + "/dense-1700000000.txt";

class Outputs : public ::testing::Test {
 protected:
  // Runs a bash script in the folder, with $scan and $view set.
  CommandResult bash(const std::string& script) const {
    // The script lies in the folder it works in, so it is removed before returning; otherwise
    // entries() would list it. Passing it as a file spares the script a further layer of shell
    // quoting.
    const std::string file = dir + "/.script";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before bash reads it.
    std::ofstream(file) << "cd " << shellQuoted(dir) << " || exit 99\nscan=" << shellQuoted(scan)
                        << "\nview=" << shellQuoted(view) << "\nreport=" << shellQuoted(report)
                        << "\n"
                        << script << "\n";
    CommandResult result = runCommand("bash " + shellQuoted(file));
    fs::remove(file);
    return result;
  }
  std::vector<std::string> entries() const { return folder.names(); }

  // Must stay declared before `dir`, whose initialiser calls folder.path(): members are
  // initialised in the order of declaration.
  TempFolder folder{"outputs"};
  const std::string& dir = folder.path();
};

// $scan is left for bash, which gets it from the lines that Outputs::bash puts first. Three runs
// make a table of four lines, header included.
const std::string smallScan = "$scan --quiet --density 0.5 --runs 3";

TEST_F(Outputs, ADescriptorNamedIsWrittenThroughAndAFileBehindItKept) {
  const std::string table = bash(smallScan).out;
  ASSERT_NE(table, "");
  struct Case {
    std::string script;
    std::string out;  // standard output
    std::string log;  // log.txt afterwards ("" when none)
  };
  // A log of "*" means that log.txt must exist while the script itself checks its content. In the
  // /dev/stderr case the order of redirections matters: standard error joins the pipe first, then
  // standard output goes to /dev/null, so only what was written to /dev/stderr reaches cat.
  const Case cases[] = {
      {smallScan + " -o /dev/stdout | cat", table, ""},
      {smallScan + " -o /dev/fd/1 | cat", table, ""},
      {smallScan + " -o /proc/self/fd/1 | cat", table, ""},
      {smallScan + " -o /dev/stderr 2>&1 >/dev/null | cat", table, ""},
      {smallScan + " --svg /dev/stdout -o t.csv | grep -c '</svg>'; rm t.csv", "1\n", ""},
      {"echo earlier >log.txt; " + smallScan + " -o /dev/stdout >>log.txt", "",
       "earlier\n" + table},
      {"echo earlier >log.txt; " + smallScan + " -o /dev/stdout --svg p.svg >>log.txt; rm p.svg",
       "", "earlier\n" + table},
      {"echo earlier >log.txt; $view -o /dev/stdout \"$report\" >>log.txt; grep -c '</svg>' "
       "log.txt; head -1 log.txt",
       "1\nearlier\n", "*"},
  };
  for (const Case& c : cases) {
    const CommandResult result = bash(c.script);
    EXPECT_EQ(result.exitStatus, 0) << c.script << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.script;
    EXPECT_EQ(result.err, "") << c.script;
    if (c.log.empty()) {
      EXPECT_EQ(entries(), std::vector<std::string>{}) << c.script;
    } else {
      if (c.log != "*") {
        EXPECT_EQ(readFile(dir + "/log.txt"), c.log) << c.script;
      }
      EXPECT_EQ(entries(), std::vector<std::string>{"log.txt"}) << c.script;
    }
    fs::remove(dir + "/log.txt");
  }
}

// Every refusal: exit 2, one line, nothing written and no file changed.
TEST_F(Outputs, NamesThatCannotBeWrittenAreRefusedInOneLine) {
  // 251 + 4 = 255 characters, the usual limit for one file name on Linux, so a temporary name made
  // by lengthening it would not fit.
  const std::string name255 = std::string(251, 'n') + ".csv";
  struct Case {
    std::string setup;
    std::string command;
    std::string message;
  };
  // The same file is reached through relative and absolute paths, symbolic links, a hard link and
  // descriptors. sub/../b.csv appears twice: without the folder sub the path cannot be resolved
  // and the write fails, with it the path is b.csv.
  const Case cases[] = {
      {"", smallScan + " -o a.csv --series ./a.csv", "-o and --series name the same output"},
      {"", smallScan + " -o b.csv --svg \"$PWD/b.csv\"", "-o and --svg name the same output"},
      {"", smallScan + " -o sub/../b.csv --svg b.csv", "cannot write sub/../b.csv"},
      {"mkdir sub", smallScan + " -o sub/../b.csv --series b.csv",
       "-o and --series name the same output"},
      {"ln -s t.csv d1; ln -s ./t.csv d2", smallScan + " -o d1 --series d2",
       "-o and --series name the same output"},
      {"echo old >t.csv; ln t.csv hard.csv", smallScan + " -o t.csv --series hard.csv",
       "-o and --series name the same output"},
      {"", smallScan + " -o /dev/stdout --series -", "-o and --series name the same output"},
      {"", smallScan + " -o /dev/fd/1 --svg /proc/self/fd/1", "-o and --svg name the same output"},
      {"ln -s loop2 loop1; ln -s loop1 loop2", smallScan + " -o loop1",
       "cannot write loop1: Too many levels of symbolic links"},
      {"ln -s loop2.csv loop1.csv; ln -s loop1.csv loop2.csv", "$view -o loop1.csv \"$report\"",
       "cannot write loop1.csv: Too many levels of symbolic links"},
      {"", "$view -o run.txt \"$report\"",
       "-o run.txt: unknown ending (known: .svg, .html, .htm, .gif, .png)"},
      {"", "$view -o run \"$report\"",
       "-o run: unknown ending (known: .svg, .html, .htm, .gif, .png)"},
      {"", smallScan + " --svg out.png", "--svg out.png: unknown ending (known: .svg)"},
      {"", smallScan + " -o t.svg", "-o t.svg: unknown ending (known: .csv)"},
      {"", smallScan + " -o t.csv --series s.txt", "--series s.txt: unknown ending (known: .csv)"},
      {"", smallScan + " -o " + name255 + " --svg " + name255, "-o and --svg name the same"},
  };
  for (const Case& c : cases) {
    const CommandResult setup = bash(c.setup);
    // Taken after the setup, so that the files the setup made count as unchanged.
    const std::vector<std::string> before = entries();
    const CommandResult result = bash(c.command);
    const std::string tool = c.command.rfind("$view", 0) == 0 ? "nelvar-view: " : "nelvar-scan: ";
    EXPECT_EQ(result.exitStatus, 2) << c.command;
    // Compares only the start of the line, as some messages in the table stop short of the full
    // text; the count below makes sure that it is a single line.
    EXPECT_EQ(result.err.rfind(tool + c.message, 0), 0u) << c.command << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.command;
    EXPECT_EQ(result.out, "") << c.command;
    EXPECT_EQ(entries(), before) << c.command;
    // The glob * skips names that begin with a dot, so temporary files need a pattern of their
    // own.
    bash("rm -rf ./* && rm -f .nelvar-tmp-*");
  }
}

TEST_F(Outputs, TheLongestNameAndAnyEndingOfAStreamAreWritten) {
  const std::string name255 = std::string(251, 'n') + ".csv";
  const CommandResult result =
      bash(smallScan + " -o " + name255 + " --svg P.SVG --series /dev/null");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(entries(), (std::vector<std::string>{"P.SVG", name255}));
  // Opening a FIFO for writing blocks until it has a reader, so cat starts first in the
  // background; `wait` lets it finish the copy before the lines are counted.
  const CommandResult fifo =
      bash("mkfifo f; cat f >copy & " + smallScan + " -o f; wait; wc -l <copy");
  EXPECT_EQ(fifo.exitStatus, 0) << fifo.err;
  EXPECT_EQ(fifo.out, "4\n");
}

// A file may grow only to 36 KiB (RLIMIT_FSIZE): the table (42 KB, held
// in its buffer to the end) fails its last write as on a full disk, after
// the series (31 KB) and the picture are complete. Neither may replace its
// old file then.
TEST_F(Outputs, AFailedLastWriteLeavesEveryOldFileAsItWas) {
  // Going over the limit raises SIGXFSZ, which would kill the scan. The empty trap makes the shell
  // ignore it, the scan inherits that, and the write fails with "File too large" instead. ulimit
  // counts in units of 1024 bytes here.
  const CommandResult result = bash(
      "for f in t.csv s.csv p.svg; do echo old >$f; done\n"
      "trap '' XFSZ; ulimit -f 36\n"
      "$scan --quiet --density 0.5 --runs 600 --steps 1 -o t.csv --series s.csv --svg p.svg");
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, "nelvar-scan: cannot write t.csv: File too large\n");
  for (const std::string name : {"t.csv", "s.csv", "p.svg"})
    EXPECT_TRUE(readFile(dir + "/" + name) == "old\n") << name << " replaced";
  EXPECT_EQ(entries(), (std::vector<std::string>{"p.svg", "s.csv", "t.csv"}));
}

// A scan stopped wherever it waits: in the open of a FIFO without a
// reader, in a write to a FIFO or a pipe that nobody reads, or mid-run.
// It ends with 128 + the signal and leaves no file; a signal ignored
// before it started (nohup) stays ignored.
TEST_F(Outputs, StopSignalsEndTheToolsWhereverTheyWait) {
  const std::string longScan = "$scan --quiet --runs 20000 --svg p.svg --series s.csv --threads 2";
  // Polls for up to 100 x 0.1 = 10 seconds, then uses kill -9, so a tool that ignores the signal
  // shows up as a wrong status and does not hang the test.
  const std::string stop =
      " & pid=$!; sleep 0.3; kill -$signal $pid\n"
      "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "kill -9 $pid 2>/dev/null; wait $pid; echo $?";
  struct Case {
    std::string where;
    std::string script;
  };
  // Opening the FIFO with 4<> gives it a reader that reads nothing: the open succeeds and the
  // writes block once the buffer is full. The sleep holds the pipe open in the same way.
  const Case places[] = {
      {"open of a FIFO", longScan + " -o f"},
      {"FIFO not read", "exec 4<>f; " + longScan + " -o f"},
      {"pipe not read", "exec 4> >(exec sleep 30); holder=$!; " + longScan + " >&4"},
      {"mid-run", longScan + " --size 300 -o /dev/null"},
  };
  // The statuses are 128 plus the signal's number: 2 for INT, 15 for TERM and 1 for HUP.
  for (const auto& [signal, status] :
       {std::pair{"INT", "130"}, std::pair{"TERM", "143"}, std::pair{"HUP", "129"}}) {
    for (const Case& c : places) {
      // set -m turns job control on; without it bash starts background commands with SIGINT
      // ignored, and the INT cases could not stop the scan.
      const std::string script = "set -m; signal=" + std::string(signal) + "; mkfifo f\n" +
                                 c.script + stop + "\n[ -n \"$holder\" ] && kill $holder";
      const CommandResult result = bash(script);
      EXPECT_EQ(result.out, std::string(status) + "\n") << signal << ", " << c.where;
      EXPECT_EQ(result.err, "nelvar-scan: interrupted, no output written\n")
          << signal << ", " << c.where;
      EXPECT_EQ(entries(), std::vector<std::string>{"f"}) << signal << ", " << c.where;
      fs::remove(dir + "/f");
    }
  }
  // nelvar-view's run from parameters, stopped mid-run.
  for (const auto& [signal, status] :
       {std::pair{"INT", "130"}, std::pair{"TERM", "143"}, std::pair{"HUP", "129"}}) {
    const CommandResult result = bash(
        "set -m; signal=" + std::string(signal) +
        "; $view --second 1700000000 --size 512 --steps 1000000 --every 100000 -o run.html" + stop);
    EXPECT_EQ(result.out, std::string(status) + "\n") << signal;
    EXPECT_EQ(result.err, "nelvar-view: interrupted, no output written\n") << signal;
    EXPECT_EQ(entries(), std::vector<std::string>{}) << signal;
  }
  // nohup starts the scan with SIGHUP ignored, so it has to outlive the signal, end with 0 and
  // leave its table.
  const CommandResult ignored = bash(
      "nohup $scan --quiet --size 100 --runs 200 --threads 2 -o t.csv & sleep 0.3; kill -HUP $!; "
      "wait $!; echo $?");
  EXPECT_EQ(ignored.out, "0\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"t.csv"});
}

}  // namespace
