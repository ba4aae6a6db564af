#pragma once

#include <string>
#include <vector>

#include "view/report.h"

// One self-contained SVG picture of one or more reports: the first report's
// initial and final lattice, the net current per step (each report faint,
// their mean in bold), the departures in favoured and unfavoured directions
// and the autocorrelation against the shift, both as means over the reports.
std::string renderPicture(const std::vector<Report>& reports);
