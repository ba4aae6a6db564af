/*
 * Runs the viewer through a shell command line, as a user would, and judges it by exit status, by
 * the exact text on its output streams and by the files it leaves behind. The fixture supplies the
 * reports and the scratch directory dir; paths are quoted before they go into a command. Where
 * listing() is compared with the full set of expected names, a leftover temporary file fails the
 * test just as a wrong message does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <unistd.h>

#include "support/child_process.h"
#include "support/process.h"
#include "support/view_program.h"
#include "view/report_reader.h"

namespace {

TEST_F(ViewProgram, WritesThePictureThatARendererDraws) {
  const std::string svg = dir + "/run.svg";
  const CommandResult run = view("-o " + shellQuoted(svg) + " " + shellQuoted(dense) + " " +
                                 shellQuoted(report(1700000001, "dense")));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  // Mode 666 less the bits of umask 022 is 644; the 600 that mkstemp gives a temporary file would
  // fail here.
  EXPECT_EQ(
      runCommand("umask 022 && " + std::string(NELVAR_VIEW_PROGRAM) + " -o " + shellQuoted(svg) +
                 " " + shellQuoted(dense) + " && stat -c %a " + shellQuoted(svg))
          .out,
      "644\n");
  const std::string png = dir + "/run.png";
  const CommandResult render =
      runCommand("rsvg-convert -o " + shellQuoted(png) + " " + shellQuoted(svg));
  ASSERT_EQ(render.exitStatus, 0) << "rsvg-convert (Debian librsvg2-bin) failed: " << render.err;
  const std::string image = readFile(png);
  // A PNG opens with 8 bytes of signature, then the header chunk's length and type at 4 bytes
  // apiece, so the width starts at 16 and the height at 20, and be32(20) needs 24 bytes.
  ASSERT_GE(image.size(), 24u);
  EXPECT_EQ(image.substr(1, 3), "PNG");
  // The casts matter where char is signed: the width 1000 is stored as 00 00 03 e8, and e8 taken
  // as a negative number would spoil the bits above it.
  const auto be32 = [&image](std::size_t at) {
    return (static_cast<unsigned char>(image[at]) << 24) |
           (static_cast<unsigned char>(image[at + 1]) << 16) |
           (static_cast<unsigned char>(image[at + 2]) << 8) |
           static_cast<unsigned char>(image[at + 3]);
  };
  EXPECT_EQ(be32(16), 1000);
  EXPECT_EQ(be32(20), 980);
}

TEST_F(ViewProgram, ReadsStandardInputWithoutArgumentsOrForADash) {
  const CommandResult plain = view("< " + shellQuoted(dense));
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  // Comparing whole pictures also demands that two runs on one input give the same bytes.
  EXPECT_EQ(plain.out, view("- < " + shellQuoted(dense)).out);
  EXPECT_NE(plain.out.find("nelvar: standard input"), std::string::npos);
  EXPECT_EQ(plain.out.rfind("<?xml", 0), 0u);
}

TEST_F(ViewProgram, RefusesABrokenReportAndLeavesNoFile) {
  const std::string broken = dir + "/broken.txt";
  runCommand("head -n 100 " + shellQuoted(dense) + " > " + shellQuoted(broken));
  const std::string svg = dir + "/run.svg";
  const CommandResult run =
      view("-o " + shellQuoted(svg) + " " + shellQuoted(dense) + " " + shellQuoted(broken));
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "nelvar-view: " + broken +
                         ":101: expected the line of step 67, found the end of the report\n");
  EXPECT_EQ(listing(), "broken.txt\n");
}

TEST_F(ViewProgram, KeepsAnExistingPictureWhenItFails) {
  const std::string svg = dir + "/run.svg";
  runCommand("echo old > " + shellQuoted(svg));
  EXPECT_EQ(view("-o " + shellQuoted(svg) + " /dev/null").exitStatus, 2);
  EXPECT_EQ(readFile(svg), "old\n");
  EXPECT_EQ(listing(), "run.svg\n");
}

TEST_F(ViewProgram, ReportsFilesItCannotReadOrWrite) {
  const CommandResult missing = view(shellQuoted(dir + "/missing.txt"));
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.err,
            "nelvar-view: cannot read " + dir + "/missing.txt: No such file or directory\n");
  const CommandResult unwritable =
      view("-o " + shellQuoted(dir + "/no/such/dir.svg") + " " + shellQuoted(dense));
  EXPECT_EQ(unwritable.exitStatus, 2);
  EXPECT_EQ(unwritable.err,
            "nelvar-view: cannot write " + dir + "/no/such/dir.svg: No such file or directory\n");
  EXPECT_EQ(unwritable.out, "");
  // The shell starts the program with descriptor 1 closed, so writing fails with EBADF; a lost
  // picture must not pass for success.
  const CommandResult closed = view(shellQuoted(dense) + " >&-");
  EXPECT_EQ(closed.exitStatus, 2);
  EXPECT_EQ(closed.err, "nelvar-view: cannot write standard output: Bad file descriptor\n");
}

TEST_F(ViewProgram, ExplainsItselfAndRefusesUnknownOptions) {
  for (const char* help : {"-h", "--help"}) {
    const CommandResult run = view(help);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.rfind("usage: nelvar-view [-o FILE] [REPORT ...]\n", 0), 0u);
  }
  const CommandResult unknown = view("--colour");
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_EQ(unknown.err, "nelvar-view: unknown option --colour (see --help)\n");
  const CommandResult noFile = view("-o");
  EXPECT_EQ(noFile.exitStatus, 2);
  EXPECT_EQ(noFile.err, "nelvar-view: -o needs a file name (see --help)\n");
}

TEST_F(ViewProgram, CountsTheSameRunOnceAndRefusesToMixDensities) {
  const std::string other = report(1700000005, "dense");
  const CommandResult same =
      view(shellQuoted(dense) + " " + shellQuoted(dense) + " " + shellQuoted(other));
  EXPECT_EQ(same.exitStatus, 0);
  EXPECT_EQ(same.err,
            "nelvar-view: note: " + dense + " is the same run as " + dense + "; it counts once\n");
  // Three arguments hold two distinct runs, numbered from 0: they reach current-1, and a current-2
  // would mean that the repeat had been drawn.
  EXPECT_NE(same.out.find("current-1"), std::string::npos);
  EXPECT_EQ(same.out.find("current-2"), std::string::npos);
  const Report first = readText(goldenText("dense"));
  const Report second = readText(readFile(other));
  const int low = std::min(first.initialAutocorrelation[0], second.initialAutocorrelation[0]);
  const int high = std::max(first.initialAutocorrelation[0], second.initialAutocorrelation[0]);
  EXPECT_NE(same.out.find("at d = 0: " + std::to_string(low) + " to " + std::to_string(high) +
                          " particles"),
            std::string::npos);

  const CommandResult mixed = view(shellQuoted(dense) + " " + shellQuoted(sparse));
  EXPECT_EQ(mixed.exitStatus, 2);
  EXPECT_EQ(mixed.out, "");
  EXPECT_EQ(mixed.err, "nelvar-view: will not mix the sparse run of " + sparse +
                           " with the dense run of " + dense +
                           " in one mean; draw each density on its own\n");
}

TEST_F(ViewProgram, WritesItsOutputSafely) {
  const std::string copy = dir + "/run.txt";
  runCommand("cp " + shellQuoted(dense) + " " + shellQuoted(copy));
  const std::string before = readFile(copy);
  // Its own input, under its name or another.
  runCommand("ln -s run.txt " + shellQuoted(dir + "/link.txt"));
  // One file under three spellings: its name, a symlink and a path with a redundant /./. Comparing
  // path strings would catch the first alone.
  for (const std::string& target : {copy, dir + "/link.txt", dir + "/./run.txt"}) {
    const CommandResult own = view("-o " + shellQuoted(target) + " " + shellQuoted(copy));
    EXPECT_EQ(own.exitStatus, 2);
    EXPECT_EQ(own.err, "nelvar-view: will not write " + target + ": it is one of the inputs\n");
  }
  // The same file arrives as standard input, so no input argument names it.
  EXPECT_EQ(view("-o " + shellQuoted(copy) + " - < " + shellQuoted(copy)).exitStatus, 2);
  // Refusing is not enough; the file must not have been truncated before the check.
  EXPECT_EQ(readFile(copy), before);

  // A symlink to a picture: the picture is replaced, the link kept, and so
  // are the picture's permission bits.
  const std::string svg = dir + "/picture.svg";
  runCommand("echo old > " + shellQuoted(svg) + " && chmod 600 " + shellQuoted(svg) +
             " && ln -s picture.svg " + shellQuoted(dir + "/latest.svg"));
  EXPECT_EQ(view("-o " + shellQuoted(dir + "/latest.svg") + " " + shellQuoted(dense)).exitStatus,
            0);
  // stat without -L describes the link itself, so a link replaced by a regular file would show.
  EXPECT_EQ(
      runCommand("stat -c '%F %a' " + shellQuoted(dir + "/latest.svg") + " " + shellQuoted(svg))
          .out,
      "symbolic link 777\nregular file 600\n");
  EXPECT_EQ(readFile(svg).rfind("<?xml", 0), 0u);

  // A device is written in place, never replaced by a file.
  if (geteuid() == 0) {
    // Making a device node needs root, hence the guard; character device 1, 3 is Linux's null
    // device.
    const std::string device = dir + "/null";
    ASSERT_EQ(runCommand("mknod " + shellQuoted(device) + " c 1 3").exitStatus, 0);
    EXPECT_EQ(view("-o " + shellQuoted(device) + " " + shellQuoted(dense)).exitStatus, 0);
    EXPECT_EQ(runCommand("stat -c %F " + shellQuoted(device)).out, "character special file\n");
  }
  EXPECT_EQ(listing(), geteuid() == 0 ? "latest.svg\nlink.txt\nnull\npicture.svg\nrun.txt\n"
                                      : "latest.svg\nlink.txt\npicture.svg\nrun.txt\n");
}

TEST_F(ViewProgram, NamesInputsOnOneLine) {
  const CommandResult folder = view(shellQuoted(dir));
  EXPECT_EQ(folder.exitStatus, 2);
  EXPECT_EQ(folder.err, "nelvar-view: cannot read " + dir + ": Is a directory\n");
  // This file does not exist; its name is there to test the message. The newline and the byte ff
  // come out as visible escapes, which keeps the error on one line.
  const CommandResult odd = view(shellQuoted(dir + "/two\nlines\xff.txt"));
  EXPECT_EQ(odd.err, "nelvar-view: cannot read " + dir +
                         "/two\\nlines\\xff.txt: No such file or directory\n");
  const std::string huge = dir + "/huge.txt";
  // Makes 50000000 newlines, far beyond the 32768 bytes allowed, and expects the length to be
  // refused rather than the first line's content.
  runCommand("head -c 50000000 /dev/zero | tr '\\0' '\\n' > " + shellQuoted(huge));
  const CommandResult big = view(shellQuoted(huge));
  EXPECT_EQ(big.exitStatus, 2);
  EXPECT_EQ(big.err, "nelvar-view: cannot read " + huge + ": longer than 32768 bytes\n");
}

TEST_F(ViewProgram, AtATerminalWithNoReportSaysHowToGiveOne) {
  // ChildProcess captures standard output alone, so 2>&1 brings the error text into its pipe.
  ChildProcess child(std::string(NELVAR_VIEW_PROGRAM) + " 2>&1", ChildProcess::Input::terminal);
  // Both waits have a limit of 10 seconds, so a program that sat reading the terminal would fail
  // the test instead of hanging it.
  EXPECT_TRUE(child.readUntilEnding("(see --help)\n", 10000)) << child.output();
  EXPECT_EQ(child.waitForExit(10000), 2);
  EXPECT_EQ(child.output().find("nelvar-view: no report named, and standard input is a terminal"),
            0u)
      << child.output();
}

}  // namespace
