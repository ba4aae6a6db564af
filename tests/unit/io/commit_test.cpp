// A commit against what happens beside it: a neighbour that writes the same
// names, a kill at any step, a journal of another machine or of a process
// that still runs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "io/input_file.h"
#include "io/native.h"
#include "io/output_file.h"
#include "io/system_calls.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void put(const std::string& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
}

std::string contentOf(const std::string& file) {
  std::string error;
  return readBounded(file, 1 << 20, error).value_or("(missing)");
}

// The seam's rename and exchange, counted: a test's hook runs at the
// `nth` of them (counting both), before the call, and may fail it.
struct Steps {
  static int& count() {
    static int n = 0;
    return n;
  }
  static int& nth() {
    static int n = 0;
    return n;
  }
  using Hook = std::error_code (*)();
  static Hook& hook() {
    static Hook h = nullptr;
    return h;
  }
  static std::error_code step() {
    return ++count() == nth() && hook() != nullptr ? hook()() : std::error_code();
  }
  Steps(int at, Hook run, bool swaps) {
    count() = 0;
    nth() = at;
    hook() = run;
    systemCalls().rename = [](const std::string& from, const std::string& to) {
      const std::error_code failed = step();
      return failed ? failed : realSystemCalls().rename(from, to);
    };
    if (swaps) {
      systemCalls().exchange = [](const std::string& a, const std::string& b) {
        const std::error_code failed = step();
        return failed ? failed : realSystemCalls().exchange(a, b);
      };
    } else {
      systemCalls().exchange = [](const std::string&, const std::string&) {
        return std::make_error_code(std::errc::function_not_supported);
      };
    }
  }
  ~Steps() { systemCalls() = realSystemCalls(); }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;
};

class Commit : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder.file(name); }
  // a.csv and c.svg replace old files, b.csv is new.
  void putOldFiles() const {
    put(path("a.csv"), "old a\n");
    put(path("c.svg"), "old c\n");
    fs::remove(path("b.csv"));
  }
  bool commitThree(std::string& error) const {
    OutputFile a(path("a.csv"));
    OutputFile b(path("b.csv"));
    OutputFile c(path("c.svg"));
    for (OutputFile* out : {&a, &b, &c}) out->write("new\n");
    return commitTogether({&a, &b, &c}, error);
  }
  bool allOld() const {
    return contentOf(path("a.csv")) == "old a\n" && contentOf(path("c.svg")) == "old c\n" &&
           !fs::exists(path("b.csv"));
  }
  bool allNew() const {
    return contentOf(path("a.csv")) == "new\n" && contentOf(path("b.csv")) == "new\n" &&
           contentOf(path("c.svg")) == "new\n";
  }

  const TempFolder folder{"commit"};
};

// Another writer puts its own shared.svg in place while this commit, which
// already swapped its picture in, fails on its table: the swap back leaves
// the neighbour's file alone, and the table keeps its old file.
TEST_F(Commit, AFailingCommitNeverMovesAFileItDidNotPutThere) {
  static std::string neighbour;
  neighbour = path("shared.svg");
  put(neighbour, "first\n");
  put(path("t.csv"), "old table\n");
  const Steps steps(
      2,
      [] {
        const std::string theirs = neighbour + ".theirs";
        put(theirs, "the neighbour's\n");
        fs::rename(theirs, neighbour);
        return std::error_code(EIO, std::generic_category());
      },
      true);
  OutputFile picture(neighbour);
  OutputFile table(path("t.csv"));
  picture.write("mine\n");
  table.write("new table\n");
  std::string error;
  EXPECT_FALSE(commitTogether({&picture, &table}, error));
  EXPECT_EQ(error, "cannot write " + path("t.csv") + ": Input/output error");
  EXPECT_EQ(contentOf(neighbour), "the neighbour's\n");
  EXPECT_EQ(contentOf(path("t.csv")), "old table\n");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"shared.svg", "t.csv"}));
}

// Two commits to one folder do not interleave: the folder is locked from
// before the first output moves until the last is in place.
TEST_F(Commit, TheFolderIsLockedForTheCommit) {
  static std::string dir;
  static int lockedMidway = 0;
  dir = folder.path();
  putOldFiles();
  const Steps steps(
      2,
      [] {
        lockedMidway = native::lockFolder(dir, false);
        return std::error_code();
      },
      true);
  std::string error;
  EXPECT_TRUE(commitThree(error)) << error;
  EXPECT_EQ(lockedMidway, -2) << "another process could take the lock mid-commit";
  const int after = native::lockFolder(dir, false);
  EXPECT_GE(after, 0);
  native::unlockFolder(after);
}

// A process killed at each rename or swap of its commit, with swaps and
// without: the next commit there, or a recovery, finds either every new
// file in place or every old file back, says which in one line, and leaves
// nothing of the commit behind.
TEST_F(Commit, AKillAtAnyStepIsFinishedOrUndoneByTheNextCommit) {
  for (const bool swaps : {true, false}) {
    for (int step = 1;; ++step) {
      putOldFiles();
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const Steps steps(
            step, []() -> std::error_code { _exit(9); }, swaps);
        std::string error;
        _exit(commitThree(error) ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 0) {
        EXPECT_GT(step, 3) << "every step of the commit was killed once";
        EXPECT_TRUE(allNew());
        break;
      }
      ASSERT_EQ(WEXITSTATUS(status), 9);
      EXPECT_FALSE(allOld() && allNew());
      const std::vector<std::string> lines = recoverCommits(folder.path());
      ASSERT_EQ(lines.size(), 1u) << step;
      const std::string done = allNew() ? "finished" : "undone";
      EXPECT_TRUE(allNew() || allOld()) << "swaps " << swaps << ", step " << step;
      EXPECT_NE(lines[0].find("recovered " + folder.path() +
                              ": the commit of 3 outputs that "
                              "process " +
                              std::to_string(child) + " left unfinished, " + done),
                std::string::npos)
          << lines[0];
      const std::vector<std::string> names = folder.names();
      EXPECT_TRUE(names == (std::vector<std::string>{"a.csv", "b.csv", "c.svg"}) ||
                  names == (std::vector<std::string>{"a.csv", "c.svg"}))
          << "swaps " << swaps << ", step " << step << ": " << names.size() << " names";
      EXPECT_TRUE(recoverCommits(folder.path()).empty()) << "recovered twice";
    }
  }
}

// Outputs in two folders: a journal in each names the whole commit, so that
// a recovery from either finishes or undoes both, and removes both journals.
TEST_F(Commit, ACommitOverTwoFoldersIsRecoveredFromEither) {
  const std::string other = path("other");
  fs::create_directory(other);
  for (int step = 1; step <= 2; ++step) {
    put(path("a.csv"), "old a\n");
    put(other + "/c.svg", "old c\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const Steps steps(
          step, []() -> std::error_code { _exit(9); }, true);
      OutputFile a(path("a.csv"));
      OutputFile c(other + "/c.svg");
      a.write("new\n");
      c.write("new\n");
      std::string error;
      _exit(commitTogether({&a, &c}, error) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 9);
    const std::vector<std::string> lines = recoverCommits(other);
    ASSERT_EQ(lines.size(), 1u) << step;
    EXPECT_NE(lines[0].find("the commit of 2 outputs"), std::string::npos) << lines[0];
    EXPECT_EQ(contentOf(path("a.csv")), "old a\n") << step;
    EXPECT_EQ(contentOf(other + "/c.svg"), "old c\n") << step;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.csv", "other"})) << step;
    std::vector<std::string> left;
    for (const fs::directory_entry& item : fs::directory_iterator(other))
      left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"c.svg"}) << step;
  }
}

// A journal that another machine's process wrote (a shard on a shared
// folder), or one of a process that runs, is reported and left as it is;
// the commit beside it goes ahead, and says so once another machine's
// journal is old enough that its commit is no longer under way.
TEST_F(Commit, AJournalOfAnotherMachineOrOfALiveProcessIsLeftAlone) {
  const std::string host = native::hostName();
  const struct {
    std::string host;
    int pid;
    std::string line;
  } cases[] = {
      {"node-17", 4242,
       ": a commit of process 4242 on node-17 is unfinished; left as it is, for that machine to "
       "recover"},
      {host, static_cast<int>(getppid()),
       ": process " + std::to_string(getppid()) + " is committing there; left as it is"},
  };
  for (const auto& c : cases) {
    put(path("a.csv"), "old a\n");
    put(path(".nelvar-tmp-1-0"), "new a\n");
    const std::string journal = path(".nelvar-commit-1-0");
    put(journal, "nelvar commit journal 1\nprocess " + c.host + " " + std::to_string(c.pid) +
                     " 0\noutput 1 2 3 4 " + path("a.csv") + " " + path(".nelvar-tmp-1-0") +
                     " -\nend\n");
    EXPECT_EQ(recoverCommits(folder.path()), (std::vector<std::string>{folder.path() + c.line}));
    for (const bool old : {false, true}) {
      if (old) fs::last_write_time(journal, fs::last_write_time(journal) - std::chrono::hours(1));
      OutputFile b(path("b.csv"));
      b.write("b\n");
      testing::internal::CaptureStderr();
      EXPECT_TRUE(b.commit()) << b.error();
      const std::string said = testing::internal::GetCapturedStderr();
      const bool told = old && c.host != host;
      EXPECT_EQ(said, told ? "nelvar: " + folder.path() + c.line + "\n" : "") << c.host;
    }
    EXPECT_EQ(contentOf(path("a.csv")), "old a\n");
    EXPECT_EQ(contentOf(path(".nelvar-tmp-1-0")), "new a\n");
    EXPECT_TRUE(fs::exists(journal));
    fs::remove(journal);
  }
}

}  // namespace
