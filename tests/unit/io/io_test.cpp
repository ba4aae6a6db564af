/*
 * Tests the io layer on real files: outputs that gather their bytes in a temporary and take their
 * name at commit, groups of outputs committed as one, bounded reading, and names made fit for
 * one-line messages. Each Folder test works in a fresh folder and ends by comparing contents and
 * often the exact list of names, so a temporary left behind fails it. An output is written first
 * and then committed, discarded or dropped, usually in an inner block, so that its destructor has
 * run before the checks. FailingCall objects make a chosen system call fail while they live, so
 * they must outlive the commit under test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "io/input_file.h"
#include "io/input_lines.h"
#include "io/output_file.h"
#include "io/output_place.h"
#include "io/system.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "unit/io/failing_call.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
class Folder : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder.file(name); }
  // Writes directly rather than through OutputFile, so the setup does not depend on the code under
  // test. The stream is a temporary that closes at the end of the statement, so the bytes can be
  // read back on the next line.
  static void put(const std::string& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
  }
  // Names that begin with a dot are listed too, which is how a leftover .nelvar-tmp- file shows up
  // in a comparison.
  std::vector<std::string> names() const { return folder.names(); }
  // Only the result of the commit is returned. The output is destroyed on return, so callers look
  // at the folder in its final state.
  static bool written(const std::string& target, const std::string& content) {
    OutputFile out(target);
    out.write(content);
    return out.commit();
  }
  // Follows symlinks and drops the file type, keeping the permission, setuid, setgid and sticky
  // bits. A failed stat leaves the zeroed struct and so gives 0.
  static unsigned modeOf(const std::string& file) {
    struct stat status {};
    stat(file.c_str(), &status);
    return status.st_mode & 07777u;
  }

  const TempFolder folder{"io"};
  // Initialised from `folder`, so it must stay declared after it: members are built in order of
  // declaration.
  const std::string dir = folder.path();
};

TEST_F(Folder, ANewFileAppearsWholeWithTheUsualPermissions) {
  // A new file usually asks for 0666; with this umask that gives 0666 & ~027 = 0640, the mode
  // expected below. The umask belongs to the whole process, so it is put back after the block.
  const mode_t saved = umask(027);
  const std::string file = path("new.svg");
  std::string expected;
  {
    OutputFile out(file);
    ASSERT_TRUE(out.ok()) << out.error();
    // Many writes, more than the buffer holds, some larger than it.
    for (int row = 0; row < 20000; ++row) {
      const std::string line = "row " + std::to_string(row) + "\n";
      out.write(line);
      expected += line;
    }
    out.write(std::string(200000, 'x'));
    expected += std::string(200000, 'x');
    EXPECT_FALSE(fs::exists(file)) << "visible before commit";
    EXPECT_TRUE(out.commit()) << out.error();
  }
  umask(saved);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both texts: the rows make 188890
  // bytes and the x's another 200000.
  EXPECT_TRUE(readFile(file) == expected);
  EXPECT_EQ(modeOf(file), 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"new.svg"});
}

// Covers both ways of giving up an output: the first is dropped by its destructor with bytes still
// pending, the second is discarded explicitly and then refuses further writes.
TEST_F(Folder, WithoutCommitNothingChanges) {
  const std::string file = path("old.svg");
  put(file, "old\n");
  {
    OutputFile out(file);
    out.write(std::string(100000, 'n'));
  }
  {
    OutputFile out(path("never.svg"));
    out.write("n");
    out.discard();
    EXPECT_FALSE(out.write("more"));
  }
  EXPECT_EQ(readFile(file), "old\n");
  EXPECT_EQ(names(), std::vector<std::string>{"old.svg"});
}

TEST_F(Folder, AReplacedFileKeepsItsPermissionBits) {
  const std::string file = path("kept.svg");
  put(file, "old\n");
  // A mode that a newly created file would not get under the common umask 022 (0644), so finding
  // it afterwards shows that it was carried over from the old file.
  chmod(file.c_str(), 0604);
  ASSERT_TRUE(written(file, "new\n"));
  EXPECT_EQ(readFile(file), "new\n");
  EXPECT_EQ(modeOf(file), 0604u);
}

TEST_F(Folder, ASymlinkKeepsItsLinkAndItsTargetIsWritten) {
  fs::create_directory(path("real"));
  const std::string target = path("real/picture.svg");
  put(target, "old\n");
  // A relative link target is resolved from the folder that holds the link, not from the working
  // directory. The chain is link2.svg to link.svg to real/picture.svg, so one step of following is
  // not enough.
  fs::create_symlink("real/picture.svg", path("link.svg"));
  fs::create_symlink("link.svg", path("link2.svg"));
  ASSERT_TRUE(written(path("link2.svg"), "new\n"));
  EXPECT_TRUE(fs::is_symlink(path("link.svg")));
  EXPECT_TRUE(fs::is_symlink(path("link2.svg")));
  EXPECT_EQ(readFile(target), "new\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"link.svg", "link2.svg", "real"}));
}

TEST_F(Folder, ADeviceOrFifoIsWrittenInPlaceNeverReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "mknod of a device needs root";
  const std::string device = path("null");
  // Character device 1, 3 is the null device on Linux. The test makes its own node, so that an
  // output that wrongly renamed over it would replace this copy and not the system's /dev/null.
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_TRUE(written(device, "gone\n"));
  struct stat status {};
  stat(device.c_str(), &status);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_EQ(names(), std::vector<std::string>{"null"});
}

TEST_F(Folder, AFifoIsWrittenInPlace) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until someone opens it for reading, so the reader needs its
  // own thread. It returns once the writer has closed its end.
  std::thread reader([&] { received = readFile(fifo); });
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that was not joined, which
  // ends the whole program.
  EXPECT_TRUE(written(fifo, "through\n"));
  reader.join();
  EXPECT_EQ(received, "through\n");
  struct stat status {};
  stat(fifo.c_str(), &status);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(names(), std::vector<std::string>{"fifo"});
}

TEST_F(Folder, FailuresAreOneLineNamingTheOutput) {
  OutputFile directory(dir);
  EXPECT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(), "cannot write " + dir + ": Is a directory");
  // The error arises on opening and sticks: the write and the commit both fail, and the message
  // still names the first cause.
  OutputFile missing(path("no/such.svg"));
  EXPECT_FALSE(missing.write("x"));
  EXPECT_FALSE(missing.commit());
  EXPECT_EQ(missing.error(), "cannot write " + dir + "/no/such.svg: No such file or directory");
  // The newline in the name comes out as a backslash and an n, which keeps the message on one
  // line.
  OutputFile oddName(path("a\nb/c"));
  EXPECT_EQ(oddName.error(), "cannot write " + dir + "/a\\nb/c: No such file or directory");
}

TEST_F(Folder, AnOutputThatIsAnInputIsRecognisedUnderAnyName) {
  const std::string report = path("run.txt");
  put(report, "report\n");
  put(path("other.txt"), "other\n");
  fs::create_hard_link(report, path("hard.txt"));
  fs::create_symlink("run.txt", path("soft.txt"));
  // Identity goes by the file and not by its spelling: a hard link, a symlink and a path with
  // "/./" all lead to run.txt. A name that does not exist yet cannot be an input, and neither "-"
  // nor /dev/null counts as one, even when listed.
  EXPECT_TRUE(isOneOfTheInputs(report, {path("other.txt"), report}));
  EXPECT_TRUE(isOneOfTheInputs(path("hard.txt"), {report}));
  EXPECT_TRUE(isOneOfTheInputs(path("soft.txt"), {report}));
  EXPECT_TRUE(isOneOfTheInputs(dir + "/./run.txt", {report}));
  EXPECT_FALSE(isOneOfTheInputs(path("other.txt"), {report}));
  EXPECT_FALSE(isOneOfTheInputs(path("new.svg"), {report}));
  EXPECT_FALSE(isOneOfTheInputs("-", {report}));
  EXPECT_FALSE(isOneOfTheInputs("/dev/null", {"/dev/null"}));
}

TEST_F(Folder, TwoOutputsAreOneWhateverTheirSpelling) {
  put(path("old.csv"), "old\n");
  fs::create_hard_link(path("old.csv"), path("hard.csv"));
  // Both links point to a file that does not exist yet, so there is no inode to compare; they can
  // match only by the path they resolve to.
  fs::create_symlink("new.csv", path("dangling1"));
  fs::create_symlink("./new.csv", path("dangling2"));
  fs::create_directory(path("sub"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {path("new.csv"), dir + "/./new.csv", true},
      {path("new.csv"), path("sub/../new.csv"), true},
      {path("dangling1"), path("dangling2"), true},
      {path("dangling1"), path("new.csv"), true},
      {path("old.csv"), path("hard.csv"), true},
      {path("fifo"), dir + "//fifo", true},
      {"-", "/dev/stdout", true},
      {"/dev/fd/1", "/proc/self/fd/1", true},
      {path("new.csv"), path("New.csv"), false},
      {path("new.csv"), path("sub/new.csv"), false},
      {path("old.csv"), path("new.csv"), false},
      {"/dev/null", "/dev/null", false},
      {path("no/such.csv"), path("no/such.csv"), false},  // refused on opening
  };
  for (const Case& c : cases) EXPECT_EQ(nameTheSameOutput(c.a, c.b), c.same) << c.a << " " << c.b;
  EXPECT_EQ(placeOf(path("dangling1")).path, path("new.csv"));
}

TEST_F(Folder, OutputsGoInPlaceTogetherOrNotAtAll) {
  put(path("a.csv"), "old a\n");
  put(path("b.svg"), "old b\n");
  {
    OutputFile a(path("a.csv"));
    OutputFile b(path("b.svg"));
    // On Linux each write to /dev/full fails with ENOSPC. Listed last, it fails the group although
    // the two files before it are sound.
    OutputFile full("/dev/full");
    a.write("new a\n");
    b.write("new b\n");
    full.write("lost\n");
    // Four names are the two old files and one temporary for each; /dev/full adds none here.
    EXPECT_TRUE(names().size() == 4) << "the temporaries, beside their files";
    std::string error;
    EXPECT_FALSE(commitTogether({&a, &b, &full}, error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
  }
  EXPECT_EQ(readFile(path("a.csv")), "old a\n");
  EXPECT_EQ(readFile(path("b.svg")), "old b\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.csv", "b.svg"}));
  {
    OutputFile a(path("a.csv"));
    a.write("new a\n");
    const std::vector<std::string> during = names();
    EXPECT_EQ(during.size(), 3u);
    // A dot sorts before letters, so the temporary comes first of the three names.
    EXPECT_EQ(during.front().rfind(".nelvar-tmp-", 0), 0u) << during.front();
    std::string error;
    // A null entry in the list is skipped, so a caller can pass an output it did not open.
    EXPECT_TRUE(commitTogether({&a, nullptr}, error)) << error;
  }
  EXPECT_EQ(readFile(path("a.csv")), "new a\n");
}

// A failure at any step of a commit of three outputs, made through the io
// layer's calls: every old file is as it was (a swap already made is
// swapped back) and no temporary is left. b.csv is new, a.csv and c.svg
// replace old files.
TEST_F(Folder, AFailureAnywhereInACommitLeavesEveryFileAsItWas) {
  using Call = FailingCall::Call;
  struct Case {
    Call call;
    int nth;
    int error;
    std::string failed;  // the output the message names
  };
  // `nth` counts from 1 over the whole commit. Old files are swapped and new ones renamed, so the
  // first exchange is a.csv, the first rename is b.csv and the second exchange is c.svg.
  const Case cases[] = {
      {Call::write, 1, ENOSPC, "a.csv: No space left on device"},
      {Call::write, 3, EFBIG, "c.svg: File too large"},
      {Call::sync, 2, EIO, "b.csv: Input/output error"},
      {Call::close, 3, EIO, "c.svg: Input/output error"},
      {Call::exchange, 1, EXDEV, "a.csv: Invalid cross-device link"},
      {Call::rename, 1, EACCES, "b.csv: Permission denied"},
      // a.csv and b.csv in place, c.svg refused: both are taken back.
      {Call::exchange, 2, EPERM, "c.svg: Operation not permitted"},
  };
  for (const Case& c : cases) {
    put(path("a.csv"), "old a\n");
    put(path("c.svg"), "old c\n");
    std::string error;
    {
      // Declared before the outputs, so that it counts their calls from the start and is destroyed
      // after them: their cleanup also runs while it is in force.
      const FailingCall failing(c.call, c.nth, c.error);
      OutputFile a(path("a.csv"));
      OutputFile b(path("b.csv"));
      OutputFile picture(path("c.svg"));
      for (OutputFile* out : {&a, &b, &picture}) out->write(std::string(100000, 'n'));
      EXPECT_FALSE(commitTogether({&a, &b, &picture}, error)) << c.failed;
    }
    EXPECT_EQ(error, "cannot write " + path(c.failed));
    EXPECT_EQ(readFile(path("a.csv")), "old a\n") << c.failed;
    EXPECT_EQ(readFile(path("c.svg")), "old c\n") << c.failed;
    EXPECT_EQ(names(), (std::vector<std::string>{"a.csv", "c.svg"})) << c.failed;
  }
}

// Where files cannot be swapped (ENOSYS, as EINVAL from FUSE reads), each old file keeps
// a second name until every output is in place: a rename refused at any
// point puts every old file back, and none is left under another name.
TEST_F(Folder, WithoutSwapsEveryOldFileComesBackOnAnyFailure) {
  // The renames: b.csv (new), then a.csv and c.svg over their old files.
  for (const int failing : {0, 1, 2, 3}) {
    put(path("a.csv"), "old a\n");
    put(path("c.svg"), "old c\n");
    // Fails the first 100 exchanges, more than this commit makes, so no swap succeeds.
    const FailingCall noSwaps(FailingCall::Call::exchange, 1, ENOSYS, 100);
    // With `failing` at 0 the last argument is 0 as well and no rename is refused; this is the
    // round that must succeed. At 3, b.csv and a.csv are already in place when c.svg is refused,
    // so one must be removed and the other restored.
    const FailingCall rename(FailingCall::Call::rename, failing, EACCES, failing > 0 ? 1 : 0);
    std::string error;
    {
      OutputFile a(path("a.csv"));
      OutputFile b(path("b.csv"));
      OutputFile picture(path("c.svg"));
      for (OutputFile* out : {&a, &b, &picture}) out->write("new\n");
      EXPECT_EQ(commitTogether({&b, &a, &picture}, error), failing == 0) << error;
    }
    const bool done = failing == 0;
    EXPECT_EQ(readFile(path("a.csv")), done ? "new\n" : "old a\n") << failing;
    EXPECT_EQ(readFile(path("c.svg")), done ? "new\n" : "old c\n") << failing;
    EXPECT_EQ(names(), done ? (std::vector<std::string>{"a.csv", "b.csv", "c.svg"})
                            : (std::vector<std::string>{"a.csv", "c.svg"}))
        << failing;
    // The successful round leaves b.csv behind, and the next round needs it to be new. Removing a
    // file that is not there is no error.
    fs::remove(path("b.csv"));
  }
}

// A descriptor that an output's file took (/dev/fd/N with N closed when the
// tool started) is refused, not written into that file.
TEST_F(Folder, ADescriptorThatAnOutputHoldsIsRefused) {
  OutputFile table(path("t.csv"));
  ASSERT_TRUE(table.ok());
  int taken = -1;
  // Finds the descriptor by its link in /proc/self/fd, whose target is the path of the open
  // temporary. The error code overload keeps a link that cannot be read from throwing.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error).filename().string().rfind(".nelvar-tmp-", 0) == 0)
      taken = std::stoi(entry.path().filename().string());
  }
  ASSERT_GE(taken, 0);
  OutputFile series("/dev/fd/" + std::to_string(taken));
  EXPECT_EQ(series.error(),
            "cannot write /dev/fd/" + std::to_string(taken) + ": Bad file descriptor");
}

// Held, a stream gets nothing until the output is complete, and nothing at
// all when it is dropped.
TEST_F(Folder, AHeldStreamGetsItsBytesOnlyWhenComplete) {
  for (const bool commit : {true, false}) {
    const std::string file = path("stream.txt");
    put(file, "");
    // The descriptor stands for a stream the tool was given; the second constructor argument below
    // asks for its bytes to be held.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    {
      OutputFile out("/dev/fd/" + std::to_string(fd), true);
      ASSERT_TRUE(out.ok()) << out.error();
      // Past the buffer, so that a write that bypassed the hold would show.
      EXPECT_TRUE(out.write(std::string(200000, 'x') + "\n"));
      EXPECT_TRUE(out.write("end\n"));
      EXPECT_EQ(readFile(file), "");
      if (commit) {
        EXPECT_TRUE(out.commit()) << out.error();
      }
    }
    ::close(fd);
    // Without a commit the output was dropped at the end of the block, and the file must still be
    // empty.
    EXPECT_EQ(readFile(file), commit ? std::string(200000, 'x') + "\nend\n" : "") << commit;
  }
}

// A held stream named first still gets nothing when a file after it fails
// to complete: its bytes go out only once every file can be put in place.
TEST_F(Folder, AHeldStreamGetsNothingWhenAFileOfTheCommitFails) {
  const std::string stream = path("stream.txt");
  put(stream, "");
  put(path("s.csv"), "old\n");
  const int fd = ::open(stream.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  std::string error;
  {
    OutputFile table("/dev/fd/" + std::to_string(fd), true);
    OutputFile series(path("s.csv"));
    table.write("table\n");
    series.write("series\n");
    // Made after the writes, so the count covers the commit alone. The first sync belongs to
    // s.csv, as the message shows, although the stream is named first.
    const FailingCall failing(FailingCall::Call::sync, 1, EIO);
    EXPECT_FALSE(commitTogether({&table, &series}, error));
  }
  ::close(fd);
  EXPECT_EQ(error, "cannot write " + path("s.csv") + ": Input/output error");
  EXPECT_EQ(readFile(stream), "");
  EXPECT_EQ(readFile(path("s.csv")), "old\n");
}

TEST_F(Folder, ReadingIsBoundedAndNamesWhatWentWrong) {
  const std::string file = path("run.txt");
  put(file, std::string(1000, '\n'));
  std::string error;
  // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999. A refused read
  // would count as size 0 here.
  EXPECT_EQ(readBounded(file, 1000, error).value_or("").size(), 1000u);
  EXPECT_FALSE(readBounded(file, 999, error).has_value());
  EXPECT_EQ(error, "cannot read " + file + ": longer than 999 bytes");
  EXPECT_FALSE(readBounded(dir, 1000, error).has_value());
  EXPECT_EQ(error, "cannot read " + dir + ": Is a directory");
  EXPECT_FALSE(readBounded(path("missing"), 1000, error).has_value());
  EXPECT_EQ(error, "cannot read " + path("missing") + ": No such file or directory");
}

TEST_F(Folder, LinesAreReadAcrossChunksAndBounded) {
  const std::string file = path("lines.csv");
  // Lines that straddle the reader's 64 KB chunks, and a last one without a line end.
  std::string text;
  // The numbers grow from one digit to nine, so the lines vary in length and chunk ends fall at
  // different places within them. The largest, 19999 * 7919 = 158372081, fits an int.
  for (int k = 0; k < 20000; ++k) text += std::to_string(k * 7919) + ",x\n";
  put(file, text + "end");
  InputLines lines(file, 100);
  std::string line;
  std::string back;
  while (lines.next(line)) back += line;
  // next() returns false at the end of the file and on failure alike, so only an empty error tells
  // that all was read. The joined lines equal the text because each keeps its line end.
  EXPECT_EQ(lines.error(), "");
  EXPECT_EQ(back, text + "end");
  EXPECT_EQ(lines.lineNumber(), 20001u);

  // The second line is over the limit, so the first is still delivered and the error gives the
  // line number 2.
  put(file, "short\n" + std::string(300, 'x') + "\n");
  InputLines bounded(file, 100);
  EXPECT_TRUE(bounded.next(line));
  EXPECT_FALSE(bounded.next(line));
  EXPECT_EQ(bounded.error(), file + ":2: longer than 100 bytes");
  InputLines directory(dir, 100);
  EXPECT_FALSE(directory.next(line));
  EXPECT_EQ(directory.error(), "cannot read " + dir + ": Is a directory");
}

TEST(Machine, ASlurmTaskUsesNoMoreThanItsCpus) {
  // Cleared first, so that `cores` is the count without a Slurm limit, against which the cases are
  // compared.
  unsetenv("SLURM_CPUS_PER_TASK");
  const int cores = usableCores();
  EXPECT_GE(cores, 1);
  // The variable can lower the count but not raise it: 1 gives 1, while 100000 leaves it as it
  // was. Zero, an empty text and a number with trailing characters are ignored.
  for (const auto& [value, expected] : {std::pair<const char*, int>{"1", 1},
                                        {"100000", cores},
                                        {"0", cores},
                                        {"4x", cores},
                                        {"", cores}}) {
    setenv("SLURM_CPUS_PER_TASK", value, 1);
    EXPECT_EQ(usableCores(), expected) << value;
  }
  // The environment is shared by the whole process, so the last value must not reach later tests.
  unsetenv("SLURM_CPUS_PER_TASK");
}

TEST(DisplayName, KeepsOneLineOfValidUtf8) {
  EXPECT_EQ(displayName("-"), "standard input");
  EXPECT_EQ(displayName("runs/été.txt"), "runs/été.txt");
  // Newline and tab have short escapes, while the carriage return becomes \x0d; the d after it is
  // the letter from the name.
  EXPECT_EQ(displayName("a\nb\tc\rd"), "a\\nb\\tc\\x0dd");
  // 0xff never occurs in UTF-8, and 0xc3 opens a two-byte character that the dot cannot complete,
  // so both are shown in hex and the dot stays.
  EXPECT_EQ(displayName("bad\xff\xc3.txt"), "bad\\xff\\xc3.txt");
  EXPECT_EQ(displayName("\xed\xa0\x80"), "\\xed\\xa0\\x80");  // a surrogate
}

}  // namespace
