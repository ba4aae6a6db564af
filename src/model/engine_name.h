#pragma once

// The name of the sweep engine that this process's lattices step with, for
// `--version` and bug reports: the one place that names the choice.
const char* chosenEngineName();
