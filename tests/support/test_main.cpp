// The tests' entry: NELVAR_ENGINE chooses the lattices' engine, as in the
// tools, so that the suite runs on each engine in turn.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "model/plane_engines.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string error;
  if (!usePlaneEngineOfEnvironment(error)) {
    std::cerr << error << '\n';
    return 2;
  }
  return RUN_ALL_TESTS();
}
