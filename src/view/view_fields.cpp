#include "view/view_fields.h"

#include <string>

#include "io/system.h"
#include "model/run_window.h"
#include "view/still_picture.h"

namespace {

// One of nelvar-view's own options, a whole number from `low` to `high`.
Field option(const char* name, FieldForm one, std::int64_t low, std::int64_t high,
             const char* keyword = "") {
  return {name,  FieldKind::whole, std::move(one), FieldForm{}, low, high, {}, "", keyword, "",
          "text"};
}

}  // namespace

const std::vector<Field>& viewFields() {
  static const std::vector<Field> fields = {
      option("--every",
             form("K", "",
                  "keep every K-th state for the page or the GIF, the last one too (default: "
                  "about a hundredth of the steps)"),
             1, maximumSteps),
      option("--at", form("STEP", "", "the state a PNG shows (default: the last)"), 0,
             maximumSteps),
      option("--threads",
             form("N", "",
                  "threads stepping a large torus in bands, the same run for any N (default: "
                  "the CPUs this process may use)",
                  "int | None", "None"),
             1, maximumThreads, "threads"),
      option("--site-pixels",
             form("K", "",
                  "pixels a side of each site in a PNG (default: " +
                      std::to_string(defaultSitePixels) + ")"),
             1, 1024),
  };
  return fields;
}
