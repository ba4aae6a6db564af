#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "view/replay.h"
#include "view/report_reader.h"

inline std::string goldenText(const std::string& name) {
  return readFile(std::string(NELVAR_TEST_DATA_DIR) + "/" + name + "-1700000000.txt");
}

// A report read from its text, failing the test when it is refused.
inline Report readText(const std::string& text) {
  std::string error;
  const std::optional<Report> report = readReport("run.txt", text, error);
  EXPECT_TRUE(report.has_value()) << error;
  return report.value_or(Report{});
}

// The line nelvar-view --check writes for a genuine report of `second`.
inline std::string expectedLine(const std::string& name, const std::string& kind,
                                long long second) {
  const long long low = second % 2147483648LL;
  return name + ": " + kind + " run of clock second " +
         describeSecond(static_cast<std::uint32_t>(low)) + " or " +
         describeSecond(static_cast<std::uint32_t>(low + 2147483648LL)) + "; every line matches";
}

// `text` with the first `from` replaced, failing the test when there is none.
inline std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}
