#pragma once

#include <vector>

#include "io/run_fields.h"

// A keyword of the package's Run or scan: its table row and the form
// (one value or lists) it takes.
struct PythonKeyword {
  const Field* field = nullptr;
  const FieldForm* form = nullptr;
};

// Run's keywords: the run's table in its one-value form, then nelvar-view's
// own; scan's: the run's table in its lists form, then nelvar-scan's own.
// Each in the tables' order, only the rows with a Python type in that form.
const std::vector<PythonKeyword>& runKeywords();
const std::vector<PythonKeyword>& scanKeywords();
// committor's: the committor's rows of the scan's table, then scan's keywords
// less those a committor scan refuses.
const std::vector<PythonKeyword>& committorKeywords();
