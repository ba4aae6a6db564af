// The real nelvar-view and nelvar, run as a user runs them, in a folder of
// the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "support/temp_folder.h"
#include "support/view_support.h"

// The real program, as a user runs it.
class ViewProgram : public ::testing::Test {
 protected:
  CommandResult view(const std::string& arguments) {
    return runCommand(std::string(NELVAR_VIEW_PROGRAM) + " " + arguments);
  }
  std::string listing() { return runCommand("ls -A " + shellQuoted(dir)).out; }
  // A report of nelvar's run at clock second `second`, saved in the folder.
  std::string report(long long second, const std::string& kind) {
    std::string path = dir + "/" + kind + "-" + std::to_string(second) + ".txt";
    const std::string program = kind == "dense" ? NELVAR_DENSE_PROGRAM : NELVAR_SPARSE_PROGRAM;
    const CommandResult made =
        runCommand(frozenClock(second) + program + " </dev/null >" + shellQuoted(path));
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return path;
  }

  const TempFolder scratch{"view"};
  const std::string dir = scratch.path();
  const std::string dense = std::string(NELVAR_TEST_DATA_DIR) + "/dense-1700000000.txt";
  const std::string sparse = std::string(NELVAR_TEST_DATA_DIR) + "/sparse-1700000000.txt";
};
