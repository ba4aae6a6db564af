#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "support/view_support.h"

namespace {

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The seed search starts one thread per core the process may use beyond its
// own: counted as the threads strace sees it start, with one core and with
// three (a sanitizer's own threads are in both counts; the leak check, which
// cannot run under strace, is left out).
TEST_F(ViewProgram, CheckSearchesOnTheCoresItMayUse) {
  if (runCommand("strace -f -qq -o /dev/null taskset -c 0-2 true").exitStatus != 0)
    GTEST_SKIP() << "needs strace, allowed to trace, and three cores";
  const auto threadsStarted = [&](const std::string& cores) {
    const std::string trace = dir + "/trace." + cores;
    const CommandResult checked = runCommand(
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
        "env -u SLURM_CPUS_PER_TASK strace -f -qq -e trace=clone,clone3 -o " +
        shellQuoted(trace) + " taskset -c " + cores + " " + NELVAR_VIEW_PROGRAM + " --check " +
        shellQuoted(dense));
    EXPECT_EQ(checked.exitStatus, 0) << checked.err;
    const std::string calls = readFile(trace);
    std::size_t count = 0;
    for (std::size_t at = calls.find("clone"); at != std::string::npos;
         at = calls.find("clone", calls.find('\n', at)))
      ++count;
    return count;
  };
  EXPECT_EQ(threadsStarted("0-2"), threadsStarted("0") + 2);
}

// nelvar ends its report with the prompt and no line end: a line end after
// it is another program's bytes, which --check must not call nelvar's.
TEST_F(ViewProgram, ALineEndAfterThePromptIsRefusedByCheckAndPicture) {
  for (const char* end : {"\n", "\r\n"}) {
    std::string text = goldenText("dense");
    // As on Windows, every line in CR LF, and one more after the prompt.
    if (std::string(end) == "\r\n") text = std::regex_replace(text, std::regex("\n"), "\r\n");
    const std::string path = dir + "/run.txt";
    std::ofstream(path, std::ios::binary) << text << end;
    const CommandResult checked = view("--check " + shellQuoted(path));
    EXPECT_EQ(checked.exitStatus, 2) << end;
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, "nelvar-view: " + path +
                               ":167: expected the closing prompt with no line end after it, "
                               "found a line end after it\n");
    EXPECT_EQ(view("-o " + shellQuoted(dir + "/run.svg") + " " + shellQuoted(path)).exitStatus, 2);
  }
  EXPECT_EQ(listing(), "run.txt\n");
}

// Edits that keep every count and sum the reader checks: only the replay
// can tell, and the picture is not drawn from them.
TEST_F(ViewProgram, ThePictureIsDrawnOnlyFromReportsThatPassTheCheck) {
  const std::string golden = goldenText("dense");
  const std::string step3 = "\n3  A_N 27 A_E 30 A_S 4 A_O 4 B_N 4 B_E 2 B_S 30 B_O 35 TOT 108";
  const std::string step4 = "\n4  A_N 21 A_E 26 A_S 5 A_O 6 B_N 2 B_E 3 B_S 27 B_O 29 TOT 87";
  const struct {
    const char* name;
    std::string text;
    std::string difference;
  } cases[] = {
      {"swapped.txt",
       replacedOnce(
           replacedOnce(replacedOnce(golden, step3, "\n3  X"), step4, "\n4" + step3.substr(2)),
           "\n3  X", "\n3" + step4.substr(2)),
       ":37: step 3: the report says A_N 21, the run of second 1700000000 gives 27"},
      {"moved.txt",
       replacedOnce(replacedOnce(golden, "3  A_N 27 A_E 30", "3  A_N 26 A_E 31"),
                    "4  A_N 21 A_E 26", "4  A_N 22 A_E 25"),
       ":37: step 3: the report says A_N 26, the run of second 1700000000 gives 27"},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::ofstream(path) << c.text;
    EXPECT_EQ(view("--check " + shellQuoted(path)).exitStatus, 1) << c.name;
    // Alone, and after a genuine report: a picture of several runs is
    // refused as a whole.
    for (const std::string& inputs :
         {shellQuoted(path), shellQuoted(dense) + " " + shellQuoted(path)}) {
      const CommandResult drawn = view("-o " + shellQuoted(dir + "/run.svg") + " " + inputs);
      EXPECT_EQ(drawn.exitStatus, 1) << c.name;
      EXPECT_EQ(drawn.err, "nelvar-view: cannot draw a run that is not nelvar's: " + path +
                               c.difference + "\n");
    }
  }
  EXPECT_EQ(listing(), "moved.txt\nswapped.txt\n");
}

}  // namespace
