#pragma once

#include <vector>

#include "io/run_fields.h"

// nelvar-view's own options of a run from its parameters (--every, --at,
// --threads, --site-pixels), in the form of the run's table and in the
// order of --help, one value each. To add one: its row here, its reading in
// view_options.cpp.
const std::vector<Field>& viewFields();
