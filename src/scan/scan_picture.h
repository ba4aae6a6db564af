#pragma once

#include <string>

#include "scan/scan_summary.h"

// The picture of a scan, drawn from its summary alone, and so from its runs
// table alone: a scan joined from its parts draws the very picture of one
// process. Per bias, one row of charts against the density with every size
// overlaid in one colour scale: the jammed share with its interval and the
// onset rho50 marked, the current per length of each branch (free and
// jammed apart, never their mixture), the order parameter and its cumulant,
// and the survival of the free state at the density nearest the onset. A
// last row gives rho50 against 1/L for every bias, and the nucleation rate
// (forward flux sampling's beside the runs', with a row of its committor and
// crossing probabilities against lambda). `summary` is finished.
std::string renderScanPicture(const ScanSummary& summary, const std::string& caption);
