#include "io/version.h"

// Both are defined by the build for this file alone, so that a new version
// rebuilds one file.
const char* nelvarVersion() { return NELVAR_VERSION; }

std::string versionText(const std::string& program, const std::string& engine) {
  const std::string buildType = NELVAR_BUILD_TYPE;
  return program + " " + nelvarVersion() + "\n" +
         (buildType.empty() ? std::string("a build without a build type") : buildType + " build") +
         ", engine: " + engine + "\n";
}
