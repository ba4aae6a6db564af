#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/run_fields.h"

// The runs of each point unless told.
inline constexpr std::int64_t defaultRuns = 100;

// nelvar-scan's own options, of the scan and of the methods it runs (its
// points' runs and seconds, threads, shares, outputs, onset times), in the
// form of the run's table (io/run_fields.h) and in the order of --help; the
// outputs' rows come from scanOutputs(). To add one: its row here (the
// `lists` form, its Python keyword and type when Python's scan takes it),
// its reading in scan_options.cpp into ScanOptions, and a test.
const std::vector<Field>& scanFields();
// The rows of the committor by seeding (--committor-sizes, its levels and
// its table), among scanFields(): their Python keywords are nelvar.committor's,
// not scan's.
bool ofCommittor(const Field& field);
// The scan's options a committor scan refuses, besides the runs table's
// outputs: its runs start from its nuclei and write only its table.
const std::vector<std::string>& notWithCommittor();
