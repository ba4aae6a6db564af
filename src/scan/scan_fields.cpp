/*
 * Builds the table of nelvar-scan's own options and answers two questions about it. fields() lays
 * down the rows block by block: the scan's own, one for each entry of scanOutputs(), the
 * committor's, the --ffs family, then --onset-times and --rates-at. scanFields() makes that table
 * once and hands out the same one from then on. ofCommittor() looks a name up in a second table
 * that the same committorRows() fills, so the two agree on which options belong to the committor.
 * notWithCommittor() is a separate list of names, kept in step with the rows by hand.
 */
#include "scan/scan_fields.h"

#include <string>
#include <utility>

#include "io/run_options.h"
#include "io/system.h"
#include "model/run_definition.h"
#include "scan/scan_options.h"

namespace {

// A scan's option: its lists form alone.
Field scanOption(const char* name, FieldKind kind, FieldForm lists) {
  // The default-made FieldForm takes the place of option()'s other form, so a row made here has
  // text for lists alone. `lists` comes by value and is moved on, as this is its last use.
  return option(name, kind, FieldForm{}, std::move(lists));
}

// The committor by seeding: its nuclei, levels and table; nelvar.committor's
// keywords, the sizes first.
std::vector<Field> committorRows() {
  using K = FieldKind;
  // Sizes, basin and target count particles, so they share the bound maximumSites;
  // --committor-every counts steps and is bounded by maximumSteps. Basin and target default to
  // None because their defaults follow from the sizes: by the help, sizes 20 and 40 give a basin
  // of 10 and a target of 80. Each row bounds its own value only; nothing here compares basin,
  // sizes and target. --committor names an output file and has no Python keyword.
  return {
      scanOption("--committor-sizes", K::wholeList,
                 form("LIST", "",
                      "the committor by seeding: runs from nuclei of each size n (--start "
                      "nucleus:n) until the largest cluster reaches the target or falls below the "
                      "basin",
                      "_Whole"))
          .within(1, maximumSites)
          .python("sizes"),
      scanOption("--committor-basin", K::whole,
                 form("N", "",
                      "a run fell when its largest cluster is below N particles (default: half "
                      "the smallest size)",
                      "int | None", "None"))
          .within(1, maximumSites)
          .python("basin"),
      scanOption("--committor-target", K::whole,
                 form("N", "",
                      "a run reached when its largest cluster holds N particles (default: twice "
                      "the largest size)",
                      "int | None", "None"))
          .within(1, maximumSites)
          .python("target"),
      scanOption("--committor-every", K::whole,
                 form("K", "", "look at the largest cluster every K steps (default: 10)",
                      "int | None", "None"))
          .within(1, maximumSteps)
          .python("every"),
      scanOption("--committor", K::file,
                 form("FILE.csv", "",
                      "per point and size: runs, reached, the share and its interval (default: "
                      "standard output)")),
  };
}

// The place where a block is appended decides its place in the table. A new output goes into
// scanOutputs() and a new committor option into committorRows(); both then turn up here with no
// change to this function.
std::vector<Field> fields() {
  using K = FieldKind;
  // The defaults' text is made from the constants, so the help and the Python signature can't
  // drift from them: defaultRuns of 100 gives "100" in both.
  const std::string runs = std::to_string(defaultRuns);
  const std::string second = std::to_string(defaultSecond);
  // Used bare in the help but wrapped in double quotes as the Python default, which has to be a
  // string literal there.
  const std::string ramp = nameOf(defaultRamp);
  // --sample-every starts at 0 because 0 means never, where the other counts in this block start
  // at 1; --first-second may be negative. Rows without python(), such as --join, --recover and
  // --quiet, exist on the command line only.
  std::vector<Field> rows = {
      scanOption("--runs", K::whole,
                 form("K", runs, "runs per point, seconds S to S+K-1", "int", runs))
          .within(1, maximumRuns)
          .python("runs"),
      scanOption("--first-second", K::whole,
                 form("S", second, "clock second S of each point's first run", "int", second))
          .within(-secondBound, secondBound)
          .recordedIn("second")
          .python("first_second"),
      scanOption("--sample-every", K::whole,
                 form("K", "",
                      "sample the order parameter after every K-th step, 0 never (default: by "
                      "size, at most a tenth of the time)",
                      "int | None", "None"))
          .within(0, maximumSteps)
          .python("sample_every"),
      scanOption("--passage-sizes", K::wholeList,
                 form("LIST", "",
                      "record when each run's largest cluster first holds each of these numbers "
                      "of particles (--passages), and the lag from there to the jam (--summary)",
                      "_Whole | None", "None"))
          .within(1, maximumSites)
          .python("passage_sizes"),
      scanOption("--ramp", K::name,
                 form("NAME", ramp,
                      "none, up or down: each density continues the previous one's final states",
                      "str", '"' + ramp + '"'))
          .namedBy(rampNameList())
          .recordedIn("ramp")
          .python("ramp"),
      scanOption("--threads", K::whole,
                 form("N", "", "worker threads (default: the CPUs this process may use)",
                      "int | None", "None"))
          .within(1, maximumThreads)
          .python("threads"),
      scanOption("--shard", K::share,
                 form("K/N", "1/1", "do only the K-th of N shares of equal work",
                      "str | tuple[int, int] | None", "None"))
          .python("shard"),
      scanOption("--join", K::flag,
                 form("", "",
                      "join the parts named, runs tables (and series, with --series; passages, "
                      "with --passage-sizes) of --shard K/N for K = 1 to N, instead of running")),
      scanOption("--shards", K::whole,
                 form("N", "", "with --join: the N of the parts' --shard K/N"))
          .within(1, maximumShares),
      scanOption("--recover", K::file,
                 form("FOLDER", "",
                      "finish or undo what an interrupted commit (a scan killed while putting its "
                      "outputs in place) left in FOLDER, and exit")),
      scanOption("--quiet", K::flag, form("", "", "no progress bar")).alsoNamed("-q"),
      scanOption("--engines", K::flag,
                 form("", "", "list the engines (NELVAR_ENGINE=NAME chooses one) and exit")),
  };
  // Option, value name and help all come from the output kind itself. These rows take a file, so
  // they have no bounds, and no Python keyword.
  for (const ScanOutputKind& kind : scanOutputs())
    rows.push_back(scanOption(kind.option, K::file, form(kind.value, "", kind.help)));
  for (const Field& row : committorRows()) rows.push_back(row);
  // Read from a default-made FfsOptions, so that the help quotes the struct's own default and not
  // a second copy of it.
  const std::string trials = std::to_string(FfsOptions().trials);
  // Taken by value because the elements of a braced list are const: the copy is what can be moved
  // into `rows`. --ffs is no wholeList, as its value may also be auto or auto:END. --ffs-stage
  // starts at 0, the stage of the first crossings, though a share of a stage needs S from 1.
  for (Field row : {
           scanOption("--ffs", K::file,
                      form("LIST", "",
                           "forward flux sampling at every point: the interfaces of the largest "
                           "cluster's particles, increasing, or auto (auto:END up to END) to "
                           "place them by a pilot (canonical fill, counter generator)")),
           scanOption("--ffs-estimate", K::flag,
                      form("", "",
                           "with --ffs: run the pilot alone and say what the plan will cost, "
                           "per point")),
           scanOption("--ffs-trials", K::whole,
                      form("N", "",
                           "with --ffs: trials per interface, and stage 0's crossings (default: " +
                               trials + ")"))
               .within(1, maximumFfsTrials),
           scanOption("--ffs-basin", K::whole,
                      form("N", "",
                           "with --ffs: a trial below N particles is back in the free state "
                           "(default: half the first interface)"))
               .within(1, maximumSites),
           scanOption("--ffs-every", K::whole,
                      form("K", "",
                           "with --ffs: the largest cluster after every K-th step (default: by "
                           "size, costing no more than the steps)"))
               .within(1, maximumSteps),
           scanOption("--ffs-dir", K::file,
                      form("DIR", "",
                           "with --ffs: keep each stage's states in DIR as a file, and resume "
                           "from there")),
           scanOption("--ffs-stage", K::whole,
                      form("S", "",
                           "with --ffs-dir: run stage S alone (a share of it with --shard K/N, S "
                           "from 1), from stage S-1 in DIR, and write it there"))
               .within(0, maximumSites),
       })
    rows.push_back(std::move(row));
  // within() can only cap T at maximumSteps; that T is at most the runs' length depends on another
  // option's value, so it can't be checked on this row.
  rows.push_back(scanOption("--onset-times", K::wholeList,
                            form("LIST", "",
                                 "--phase and the picture: rho50 of the runs jammed by each step "
                                 "T from the start, T at most the runs' length (default: the "
                                 "state at the window's end)",
                                 "_Whole | None", "None"))
                     .within(1, maximumSteps)
                     .python("onset_times"));
  // A size and a step in one value, so the row is plain text and declares no bounds for either
  // half.
  rows.push_back(scanOption("--rates-at", K::text,
                            form("SIZE@T", "",
                                 "--rates: also the chance of a jam by step T on a SIZE torus at "
                                 "each density, and the rho50 each fit predicts there")));
  return rows;
}

}  // namespace

// The static is filled at the first call, safely even when threads race to it, and lives until the
// program ends, so references to its rows stay valid.
const std::vector<Field>& scanFields() {
  static const std::vector<Field> table = fields();
  return table;
}

// Compares names and not addresses, because the row handed in comes from another table than the
// one kept here: --committor-basin is found, --runs is not.
bool ofCommittor(const Field& field) {
  static const std::vector<Field> rows = committorRows();
  for (const Field& row : rows)
    if (std::string(row.name) == field.name) return true;
  return false;
}

// The names must be spelled exactly as in their rows: after a renaming, an old name left here
// would still compile but match nothing. --start has no row in fields(); the other seven do.
const std::vector<std::string>& notWithCommittor() {
  static const std::vector<std::string> options = {"--start",    "--ramp",         "--shard",
                                                   "--join",     "--sample-every", "--onset-times",
                                                   "--rates-at", "--passage-sizes"};
  return options;
}
