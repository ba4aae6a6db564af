#pragma once

#include "view/view_options.h"

// Checks or draws the reports that the options name; returns the exit status:
// 0 done, 1 a report is not nelvar's run of any second, 2 a bad input or output.
int runViewProgram(const ViewOptions& options);
