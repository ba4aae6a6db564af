#include "app/report_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

#include "model/lattice.h"
#include "model/model_constants.h"
#include "model/report_format.h"
#include "model/report_line.h"

namespace {

// A report that was not written must not end as a success.
bool reportLost() {
  if (std::cout) return false;
  const int error = errno;
  std::fprintf(stderr, "nelvar: cannot write the report to standard output%s%s\n",
               error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  return true;
}

void showState(std::string_view header) {
  ReportLine line;
  line.text(header).end();
  lattice.print();
  lattice.autocorrelation();
}

}  // namespace

int runReport() {
  showState(initialHeader);
  for (int t = 0; t < stepCount; ++t) {
    lattice.timeStep(t);
  }
  showState(finalHeader);
  if (reportLost()) return 1;

  // The first read comes before the prompt: at a console the user sees
  // nothing new until a line is entered. At end of input both return at once.
  std::cin.get();
  ReportLine prompt;
  prompt.text(closingPrompt).write();
  if (reportLost()) return 1;
  std::cin.get();
  return 0;
}
