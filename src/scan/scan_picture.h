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
// last row gives rho50 against 1/L and against L^2 T, and the nucleation
// rate (forward flux sampling's beside the runs', with a row of its committor
// and crossing probabilities against lambda), a colour for each size
// throughout. A scan whose runs took no sample of the order parameter (no
// jammed flags) gets a row per bias of what it measured instead: the current,
// the velocity and the blocked share. `summary` is finished.
std::string renderScanPicture(const ScanSummary& summary, const std::string& caption);

// The colour the picture gives a size at rank t in [0, 1] among the scan's
// sizes (0.35 for a scan of one), "#rrggbb": for figures of the scan's own
// that match it.
std::string scanSizeColour(double t);
