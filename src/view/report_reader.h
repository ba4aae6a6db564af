#pragma once

#include <optional>
#include <string>

#include "view/report.h"

// Reads a report exactly as nelvar writes it with its input at end of file,
// with or without the closing prompt, and checks that its numbers agree with
// each other. On failure, `error` is one line: the name, the line number and
// what was expected there.
std::optional<Report> readReport(const std::string& name, const std::string& text,
                                 std::string& error);
