#include "scan/scan_fields.h"

#include <string>
#include <utility>

#include "io/run_options.h"
#include "io/system.h"
#include "model/run_spec.h"
#include "scan/scan_options.h"

namespace {

// A scan's option, as its lists form.
Field option(const char* name, FieldKind kind, FieldForm lists, std::int64_t low = 0,
             std::int64_t high = 0) {
  return {name, kind, FieldForm{}, std::move(lists), low, high, {}, "", "", "", "text"};
}

Field withKeyword(Field field, const char* keyword, const char* keyColumns = "") {
  field.keyword = keyword;
  field.keyColumns = keyColumns;
  return field;
}

Field withChoices(Field field, std::vector<std::string> choices) {
  field.choices = std::move(choices);
  return field;
}

std::vector<Field> fields() {
  using K = FieldKind;
  const std::string ramp = nameOf(defaultRamp);
  std::vector<Field> rows = {
      withKeyword(
          option("--runs", K::whole,
                 form("K", std::to_string(defaultRuns), "runs per point, seconds S to S+K-1", "int",
                      std::to_string(defaultRuns)),
                 1, maximumRuns),
          "runs"),
      withKeyword(option("--first-second", K::whole,
                         form("S", std::to_string(defaultSecond),
                              "clock second S of each point's first run", "int",
                              std::to_string(defaultSecond)),
                         -secondBound, secondBound),
                  "first_second", "second"),
      withKeyword(option("--sample-every", K::whole,
                         form("K", "",
                              "sample the order parameter after every K-th step, 0 never "
                              "(default: by size, at most a tenth of the time)",
                              "int | None", "None"),
                         0, maximumSteps),
                  "sample_every"),
      withChoices(withKeyword(option("--ramp", K::name,
                                     form("NAME", ramp,
                                          "none, up or down: each density continues the "
                                          "previous one's final states",
                                          "str", '"' + ramp + '"')),
                              "ramp", "ramp"),
                  rampNameList()),
      withKeyword(option("--threads", K::whole,
                         form("N", "", "worker threads (default: the CPUs this process may use)",
                              "int | None", "None"),
                         1, maximumThreads),
                  "threads"),
      withKeyword(option("--shard", K::share,
                         form("K/N", "1/1", "do only the K-th of N shares of equal work",
                              "str | tuple[int, int] | None", "None")),
                  "shard"),
      option("--join", K::flag,
             form("", "",
                  "join the parts named, runs tables (and series, with --series) of --shard K/N "
                  "for K = 1 to N, instead of running")),
      option("--shards", K::whole, form("N", "", "with --join: the N of the parts' --shard K/N"), 1,
             maximumShares),
      option("--quiet", K::flag, form("", "", "no progress bar")),
      option("--engines", K::flag,
             form("", "", "list the engines (NELVAR_ENGINE=NAME chooses one) and exit")),
  };
  for (const ScanOutputKind& kind : scanOutputs())
    rows.push_back(option(kind.option, K::file, form(kind.value, "", kind.help)));
  rows.push_back(withKeyword(
      option("--onset-times", K::wholeList,
             form("LIST", "",
                  "--phase and the picture: rho50 of the runs jammed by each step T from the "
                  "start, T at most the runs' length (default: the state at the window's end)",
                  "_Whole | None", "None"),
             1, maximumSteps),
      "onset_times"));
  return rows;
}

}  // namespace

const std::vector<Field>& scanFields() {
  static const std::vector<Field> table = fields();
  return table;
}
