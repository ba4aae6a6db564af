/*
 * Builds the table of the four options that nelvar-view adds to the shared run options. The parser
 * in view_options.cpp declares the command line from these rows and takes each number's bounds
 * from them again when it reads a value, so a limit changed here changes what is accepted.
 */
#include "view/view_fields.h"

#include <string>

#include "io/system.h"
#include "model/run_window.h"
#include "view/still_picture.h"

namespace {

// One of nelvar-view's own options, a whole number: its one-value form alone.
Field viewOption(const char* name, FieldForm one) {
  return option(name, FieldKind::whole, std::move(one), FieldForm{});
}

}  // namespace

const std::vector<Field>& viewFields() {
  // Built at the first call and kept until the program ends, so a reference to one of its rows
  // stays valid.
  static const std::vector<Field> fields = {
      viewOption("--every", form("K", "",
                                 "keep every K-th state for the page or the GIF, the last one too "
                                 "(default: about a hundredth of the steps)"))
          .within(1, maximumSteps),
      viewOption("--at", form("STEP", "", "the state a PNG shows (default: the last)"))
          .within(0, maximumSteps),
      viewOption("--threads", form("N", "",
                                   "threads stepping a large torus in bands, the same run for any "
                                   "N (default: the CPUs this process may use)",
                                   "int | None", "None"))
          .within(1, maximumThreads)
          .python("threads"),
      viewOption("--site-pixels", form("K", "",
                                       "pixels a side of each site in a PNG (default: " +
                                           std::to_string(defaultSitePixels) + ")"))
          .within(1, 1024),
  };
  return fields;
}
