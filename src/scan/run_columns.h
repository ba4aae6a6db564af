#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scan/runs_table.h"

// One column of the runs table. The table of them (runColumns) is the one
// place that names the columns: the header, every row, the key that tells a
// row's run, the reader and the values a run can have all follow it.
struct RunColumn {
  const char* name = "";
  // Says which run a row is of, as the scan's options and plan decide it
  // (its second, point, window and choices), rather than measures it.
  bool key = false;
  // Every table read back must have it; tables written before the column
  // came may lack the others.
  bool required = false;
  // Appends the record's value as the scan writes it.
  void (*write)(const RunRecord&, std::string&) = nullptr;
  // Reads the column's text into the record: false when it is no value of
  // the column's kind (a whole number, a finite number, a flag 0 or 1,
  // empty only where a run may have no value).
  bool (*read)(std::string_view, RunRecord&) = nullptr;
  // Whether a run can have the value read, given the row's other values;
  // `range` completes "'x' is not ..." when it cannot.
  bool (*possible)(const RunRecord&) = nullptr;
  const char* range = "";
};

// The runs table's columns, in their order.
const std::vector<RunColumn>& runColumns();
