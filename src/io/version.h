#pragma once

#include <string>

// The version every tool and the Python module give: the project's version
// in CMake, one number for the whole build.
const char* nelvarVersion();

// What `--version` writes: "nelvar-scan 1.0.0" on the first line, as
// help2man and other tools read it, then the build type and `engine`, the
// sweep engine this process steps with, so that a bug report says both.
std::string versionText(const std::string& program, const std::string& engine);
