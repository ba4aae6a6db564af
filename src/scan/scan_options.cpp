/*
 * Turns a command line into a ScanOptions, or into a text that says why it is refused.
 * parseScanOptions takes the raw line through a chain of readers, which fill in the shared options
 * one group at a time, and stops at the first that returns false. Later readers test their values
 * against what earlier ones stored, such as densities, sizes, windows and starts, so the order of
 * the chain matters. The last two steps weigh the scan as a whole: its points, work and memory,
 * and outputs that name the same place. Several steps report success as an empty error text, so
 * the caller's text must be empty at the start.
 */
#include "scan/scan_options.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "io/fields.h"
#include "io/input_file.h"
#include "io/output_place.h"
#include "io/program_options.h"
#include "io/run_options.h"
#include "io/system.h"
#include "io/text.h"
#include "model/bit_planes.h"
#include "model/initial_fill.h"
#include "model/plane_engines.h"
#include "rare/ffs_plan.h"
#include "scan/memory_estimate.h"
#include "scan/scan_fields.h"
#include "scan/scan_lattice.h"
#include "scan/scan_plan.h"

// Parsing, the clash check, the join and the committor check walk these rows, so a row added here
// reaches all four. A value is stored in options.outputs under the enum's number, not the row's
// place, so reordering the rows moves no value.
const std::vector<ScanOutputKind>& scanOutputs() {
  using O = ScanOutput;
  // Built once, on the first call; the reference handed out stays valid for the rest of the
  // program.
  static const std::vector<ScanOutputKind> kinds = {
      {O::table,
       "-o",
       "FILE.csv",
       "runs table, one line per run (default: standard output)",
       {".csv"},
       false},
      {O::series, "--series", "FILE.csv", "table of every run's steps", {".csv"}, false},
      {O::passages,
       "--passages",
       "FILE.csv",
       "per run and --passage-sizes size: the step its largest cluster first held that many",
       {".csv"},
       false},
      {O::svg, "--svg", "FILE.svg", "picture of the scan", {".svg"}, true},
      {O::summary,
       "--summary",
       "FILE.csv",
       "per point: jammed share, both branches, order parameter, nucleation rate",
       {".csv"},
       true},
      {O::phase,
       "--phase",
       "FILE.csv",
       "per bias, size, window and onset time: the onset density rho50",
       {".csv"},
       true},
      {O::survival,
       "--survival",
       "FILE.csv",
       "per point: Kaplan-Meier survival of the starting state (free, or the jam)",
       {".csv"},
       true},
      {O::rates,
       "--rates",
       "FILE.csv",
       "per size and pooled from 128x128: the nucleation rate fitted against the density",
       {".csv"},
       true},
      {O::ffsTable,
       "--ffs-table",
       "FILE.csv",
       "with --ffs, per point and interface: trials, successes, P, flux, committor p_B",
       {".csv"},
       false},
  };
  return kinds;
}

namespace {

const ProgramOptions::Page page = {
    "nelvar-scan [OPTION ...]\n"
    "nelvar-scan [OPTION ...] --shards N --join PART.csv ...",
    "Runs the nelvar lattice gas over densities, biases, torus sizes and clock\n"
    "seconds on every core, and writes one CSV line per run (the runs table),\n"
    "optionally one per run and step (--series) and an SVG picture (--svg).\n"
    "Run k of a point is seeded with clock second S + k, S = --first-second.\n"
    "nelvar itself replays, under faketime, the runs of its two configurations:\n"
    "a 30 x 30 torus, bias 0.9, 100 steps and density 0.5 (nelvar-dense; in the\n"
    "build folder dense/nelvar) or 0.1 (nelvar-sparse; sparse/nelvar).\n"
    "LIST: values and FROM:TO:STEP ranges, comma-separated; a value that a list\n"
    "gives twice runs once.",
    "Exit status: 0 done, 2 bad options, parts that do not join or an output\n"
    "that cannot be written, 130 interrupted (Ctrl-C), 143 terminated (kill),\n"
    "129 hung up (the terminal closed); no output file is changed then.\n"};

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

// Gathers the outputs that are set, in table order, then compares each with those before it, so a
// pair is looked at once and the message names the earlier option first.
bool checkOutputs(const ScanOptions& options, std::string& error) {
  std::vector<std::pair<std::string, std::string>> outputs;
  for (const ScanOutputKind& kind : scanOutputs()) {
    if (options.output(kind.output))
      outputs.emplace_back(kind.option, *options.output(kind.output));
  }
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (outputs[k].second.empty()) {
      error = outputs[k].first + ": empty file name";
      return false;
    }
    for (std::size_t m = 0; m < k; ++m) {
      // The runs table goes to standard output unless -o says otherwise, so "--series -" alone
      // already clashes with it. The user may never have typed -o, hence the hint.
      const bool bothStandard = outputs[k].second == "-" && outputs[m].second == "-";
      if (nameTheSameOutput(outputs[k].second, outputs[m].second)) {
        error = outputs[m].first + " and " + outputs[k].first + " name the same output " +
                inQuotes(outputs[k].second) + (bothStandard ? " (give -o FILE)" : "");
        return false;
      }
    }
  }
  return true;
}

// Goes from cheap to costly: the counts are bounded before a ScanPlan is built from the lists, and
// the plan's work is bounded before the memory is estimated.
bool checkScale(const ScanOptions& options, std::string& error) {
  // The cast on the first factor makes the whole product 64 bits wide, also where size_t has 32.
  const std::uint64_t points = static_cast<std::uint64_t>(options.densities.size()) *
                               options.starts.size() * options.biases.size() * options.sizes.size();
  if (points > maximumPoints) {
    error = "the scan has " + std::to_string(points) + " points, more than " +
            std::to_string(maximumPoints);
    return false;
  }
  // Starts and densities do not count towards the picture's rows: 3 sizes and 4 biases make 12
  // whatever the number of densities.
  if (options.output(ScanOutput::svg) &&
      options.biases.size() * options.sizes.size() > maximumPictureRows) {
    error = "--svg: the picture draws at most " + std::to_string(maximumPictureRows) +
            " combinations of size and bias";
    return false;
  }
  const ScanPlan plan(options.densities, options.biases, options.sizes, options.runs,
                      options.firstSecond, options.windows, options.starts);
  if (!plan.workIsBounded()) {
    error = "the scan's runs hold more than 2^62 sites times steps in all";
    return false;
  }
  // Memory is judged for this process's share of the runs, not for the whole scan, so a scan
  // refused in one piece may pass when split by --shard.
  const RunRange share = plan.share(options.shard, options.shardCount);
  const std::optional<std::uint64_t> memory = physicalMemoryBytes();
  // An empty refusal means that the runs fit. Where the machine's memory cannot be told, the check
  // is skipped and error stays as it came in.
  if (memory) error = memoryRefusal(options, share, *memory);
  return error.empty();
}

// Reads a whole number from `low` to `high`, or says that it is not one.
template <typename T>
auto whole(std::int64_t low, std::int64_t high) {
  // The bounds are captured by value, so the reader can outlive the call that made it. They must
  // fit T, since the value is cast without a further check.
  return [=](const std::string& text, std::string& reason) -> std::optional<T> {
    const std::optional<std::int64_t> value = parseWhole(text, low, high, reason);
    // With T itself an optional, as for --sample-every, the result is an optional in an optional:
    // the outer one says whether the text was a number in range, the inner one is the value to
    // store.
    return value ? std::optional<T>(static_cast<T>(*value)) : std::nullopt;
  };
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseShare(const std::string& text,
                                                                std::string& reason) {
  // For "3/8" the slash is at 1, so K is read from "3" and N from "8". "9/8" is refused, as K may
  // not exceed N.
  const std::size_t slash = text.find('/');
  const auto part = [&](std::size_t from, std::size_t length) {
    // This test has to come before substr: without a slash, slash + 1 wraps round to 0 and the
    // whole text would be read as N.
    return slash == std::string::npos ? std::nullopt
                                      : parseWhole(text.substr(from, length), 1, maximumRuns);
  };
  const std::optional<std::int64_t> k = part(0, slash);
  const std::optional<std::int64_t> n = part(slash + 1, std::string::npos);
  if (!k || !n || *k > *n) {
    reason = inQuotes(text) + " is not K/N with K from 1 to N";
    return std::nullopt;
  }
  return std::make_pair(*k, *n);
}

void declare(ProgramOptions& line) {
  declareRunOptions(line, RunValues::lists);
  declareFields(line, scanFields(), RunValues::lists);
}

// A scan option's whole number within its row's bounds.
template <typename T>
auto wholeOf(const char* name) {
  // The name must be one that scanFields() lists, because the result is dereferenced at once.
  const Field& field = *fieldNamed(scanFields(), name);
  return whole<T>(field.low, field.high);
}

// The options that decide each run, as nelvar-view reads one.
bool readRunLists(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  RunParameters parameters;
  if (!readRunOptions(line, RunValues::lists, parameters, options.notes, error)) return false;
  options.densities = std::move(parameters.densities);
  options.biases = std::move(parameters.biases);
  options.sizes = std::move(parameters.sizes);
  options.windows = std::move(parameters.windows);
  // Reads options.windows, as parameters.windows was moved from just above. When a window was
  // given, options.steps keeps the value it had.
  if (!parameters.windowGiven) options.steps = options.windows.front().steps();
  options.starts = std::move(parameters.starts);
  options.choices.fill = parameters.fill;
  options.choices.generator = parameters.generator;
  return true;
}

// --onset-times: steps from the runs' start, none past the shortest run's
// end, where a run not yet jammed says nothing about later.
bool readOnsetTimes(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  // Starts from the largest step count allowed and sinks to the shortest window. With windows of
  // 100 and 500 steps the limit is 100: time 100 passes and 300 is refused, though the longer runs
  // reach it.
  std::int64_t shortest = maximumSteps;
  for (const RunWindow& window : options.windows)
    shortest = std::min<std::int64_t>(shortest, window.steps());
  const Field& row = *fieldNamed(scanFields(), "--onset-times");
  const auto times = [&row](const std::string& text, std::string& reason) {
    return parseWholeList(text, row.low, row.high, reason);
  };
  if (!readOption(line, "--onset-times", times, options.onsetTimes, error)) return false;
  for (const std::int64_t time : options.onsetTimes) {
    if (time <= shortest) continue;
    error = "--onset-times: " + std::to_string(time) + " is past the end of the runs, at step " +
            std::to_string(shortest);
    return false;
  }
  // Repeated times are dropped after the check, and options.notes is passed along so that the user
  // can be told.
  keepFirstOfEach(options.onsetTimes, "--onset-times", options.notes);
  return true;
}

// --rates-at SIZE@T: any torus and time, not only the scan's.
bool readRatesAt(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  using RatesAt = std::optional<ScanOptions::RatesAt>;
  // The outer optional is empty when the text is refused, with the reason set; the inner one is
  // what options.ratesAt holds.
  const auto at = [](const std::string& text, std::string& reason) -> std::optional<RatesAt> {
    // For "1024@100000" the sign is at 4: what stands before it is read as a torus, what follows
    // as a step from 1 up to maximumSteps.
    const std::size_t sign = text.find('@');
    if (sign == std::string::npos) {
      reason = inQuotes(text) + " is not SIZE@T (a torus and a step, as 1024@100000)";
      return std::nullopt;
    }
    const std::optional<TorusSize> size = parseOneSize(text.substr(0, sign), maximumSites, reason);
    if (!size) return std::nullopt;
    const std::optional<std::int64_t> time =
        parseWhole(text.substr(sign + 1), 1, maximumSteps, reason);
    if (!time) return std::nullopt;
    return RatesAt(ScanOptions::RatesAt{*size, *time});
  };
  return readOption(line, "--rates-at", at, options.ratesAt, error);
}

// A ramp goes along the densities in its direction: a list in another
// order is sorted, with a note.
void orderForRamp(ScanOptions& options) {
  const Ramp ramp = options.choices.ramp;
  if (ramp == Ramp::none) return;
  std::vector<double>& d = options.densities;
  // Must stay a strict comparison: both is_sorted and sort need one, and with it equal neighbours
  // count as sorted and cause no note.
  const auto before = [ramp](double x, double y) { return ramp == Ramp::up ? x < y : x > y; };
  // A list already in the ramp's direction is left alone without a note. With --ramp up,
  // 0.3,0.1,0.2 becomes 0.1,0.2,0.3 and the note is added.
  if (std::is_sorted(d.begin(), d.end(), before)) return;
  std::sort(d.begin(), d.end(), before);
  options.notes.push_back(std::string("--ramp ") + nameOf(ramp) + ": the densities run from " +
                          (ramp == Ramp::up ? "lowest to highest" : "highest to lowest"));
}

// --passage-sizes: particles, ascending; each size needs samples to be seen
// in, and --passages needs sizes to record (or, with --join, to join).
bool readPassageSizes(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  std::vector<std::int64_t>& sizes = options.choices.passageSizes;
  const Field& row = *fieldNamed(scanFields(), "--passage-sizes");
  const auto list = [&row](const std::string& text, std::string& reason) {
    return parseWholeList(text, row.low, row.high, reason);
  };
  if (!readOption(line, "--passage-sizes", list, sizes, error)) return false;
  keepFirstOfEach(sizes, "--passage-sizes", options.notes);
  // Sorting comes after the removal of repeats, so it does not matter in which order the user
  // wrote the sizes.
  std::sort(sizes.begin(), sizes.end());
  // Looks at the outputs, which parseScanOptions stores before any reader runs.
  if (options.output(ScanOutput::passages) && sizes.empty()) {
    error = "--passages: give --passage-sizes LIST, the cluster sizes to record";
  } else if (!sizes.empty() && options.choices.sampleEvery == 0) {
    // An interval left unset does not equal 0, so it passes here; a given 0 is what gets refused.
    error = "--passage-sizes: the runs take no sample (--sample-every 0) to see a cluster in";
  }
  return error.empty();
}

// The choices every run of the scan shares beyond the run options.
bool readChoices(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  const auto ramp = [](const std::string& text, std::string& reason) {
    const std::optional<Ramp> named = rampNamed(text);
    if (!named) reason = inQuotes(text) + " is not one of " + rampNames();
    return named;
  };
  // The ramp is read before the densities are ordered, since orderForRamp looks at
  // options.choices.ramp and does nothing for Ramp::none.
  if (!readOption(line, "--ramp", ramp, options.choices.ramp, error)) return false;
  orderForRamp(options);
  // The && keeps the order: readPassageSizes tests sampleEvery, so --sample-every has to be stored
  // first.
  return readOption(line, "--sample-every", wholeOf<std::optional<int>>("--sample-every"),
                    options.choices.sampleEvery, error) &&
         readPassageSizes(line, options, error);
}

bool readNumbers(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  // Starts from the values already in options, so that a line without --shard leaves shard and
  // shardCount unchanged.
  std::pair<std::int64_t, std::int64_t> share{options.shard, options.shardCount};
  // Set before --threads is read, as the default that the option replaces.
  options.threads = availableCores();
  if (!readOption(line, "--runs", wholeOf<std::int64_t>("--runs"), options.runs, error) ||
      !readOption(line, "--first-second", parseSecond, options.firstSecond, error) ||
      !readOption(line, "--threads", wholeOf<int>("--threads"), options.threads, error) ||
      !readOption(line, "--shard", parseShare, share, error)) {
    return false;
  }
  options.shard = share.first;
  options.shardCount = share.second;
  return true;
}

// The join's options: the count of shares and the parts, none of them an
// output. Names that are not options are parts, and only with --join.
bool readJoin(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  options.join = line.flag("--join");
  options.parts = line.operands();
  const std::optional<std::string> shares = line.value("--shards");
  // Without --join this reader just refuses what belongs to a join: a stray operand is reported
  // first, then --shards. options.shares is not touched.
  if (!options.join) {
    if (!options.parts.empty()) {
      error = "unexpected argument '" + displayName(options.parts.front()) + "': " + scanProgram +
              " takes names of files only with --join (see --help)";
    } else if (shares) {
      error = "--shards: only with --join";
    }
    return error.empty();
  }
  const Field& row = *fieldNamed(scanFields(), "--shards");
  // count is empty both when --shards is missing and when its text is no number in range; the
  // chain below tells the two apart by testing shares first.
  const std::optional<std::int64_t> count =
      shares ? parseWhole(*shares, row.low, row.high) : std::nullopt;
  if (!shares) {
    error = "--join: give --shards N, the N of the parts' --shard K/N";
  } else if (!count) {
    error = "--shards: " + inQuotes(*shares) + " is not a whole number from " +
            std::to_string(row.low) + " to " + std::to_string(row.high);
  } else if (options.shardCount != 1) {
    // Tests the count and not the option, so --shard 1/1, which is the whole scan, is let through.
    error = "--join: joins every share, give no --shard";
  } else if (options.parts.empty()) {
    error = "--join: name the parts, the files that --shard K/N wrote";
  }
  for (const std::string& part : options.parts) {
    // Once an error is set the loops add nothing, so the user reads the first fault found and it
    // is not overwritten by a later one.
    if (!error.empty()) break;
    if (part == "-") error = "--join: name the parts as files, not '-'";
  }
  for (const ScanOutputKind& kind : scanOutputs()) {
    const std::optional<std::string>& output = options.output(kind.output);
    // Refuses an output that is also a part, as writing it would destroy an input of the join.
    if (error.empty() && output && isOneOfTheInputs(*output, options.parts))
      error = kind.option + (": " + inQuotes(*output)) + " is one of the parts";
  }
  // The 0 stands in when the count could not be read, and then error is set and the options are
  // refused.
  options.shares = count.value_or(0);
  return error.empty();
}

// --ffs and its options, for the canonical fill and the counter generator,
// from random starts without a ramp; the interfaces must fit every point.
bool readFfs(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  const std::optional<std::string> list = line.value("--ffs");
  if (!list) {
    for (const char* name : {"--ffs-trials", "--ffs-basin", "--ffs-every", "--ffs-table",
                             "--ffs-dir", "--ffs-stage"}) {
      if (line.flag(name)) {
        error = std::string(name) + ": only with --ffs";
        return false;
      }
    }
    return true;
  }
  FfsOptions ffs;
  const auto wholes = [](const std::string& text, std::string& reason) {
    return parseWholeList(text, 2, maximumSites, reason);
  };
  // rfind with position 0 tests whether the text begins with "auto". "auto" alone leaves autoEnd
  // as it is, "auto:500" sets it to 500, and "automatic" is refused because no colon follows.
  const bool placed = list->rfind("auto", 0) == 0;
  if (placed && *list != "auto") {
    const std::optional<std::int64_t> end =
        list->rfind("auto:", 0) == 0 ? parseWhole(list->substr(5), 2, maximumSites) : std::nullopt;
    if (!end) {
      error = "--ffs: " + inQuotes(*list) + " is not auto or auto:END, END a whole number from 2";
      return false;
    }
    ffs.autoEnd = *end;
  }
  // With auto placement the interfaces are not read and stay empty, which the rest of this
  // function takes as the mark of auto. The order of the reads matters too: the highest
  // --ffs-stage comes from the number of interfaces, so a list of 4 allows stages 0 to 3, while
  // auto allows up to 1000.
  if ((!placed && !readOption(line, "--ffs", wholes, ffs.interfaces, error)) ||
      !readOption(line, "--ffs-trials", wholeOf<std::int64_t>("--ffs-trials"), ffs.trials, error) ||
      !readOption(line, "--ffs-basin", wholeOf<std::optional<std::int64_t>>("--ffs-basin"),
                  ffs.basin, error) ||
      !readOption(line, "--ffs-every", wholeOf<std::optional<int>>("--ffs-every"), ffs.every,
                  error) ||
      !readOption(
          line, "--ffs-stage",
          whole<std::optional<int>>(
              0, ffs.interfaces.empty() ? 1000 : static_cast<int>(ffs.interfaces.size()) - 1),
          ffs.stage, error)) {
    return false;
  }
  ffs.folder = line.value("--ffs-dir");
  ffs.estimate = line.flag("--ffs-estimate");
  // Refuses a fill the user asked for, not one that came from a default; a default is replaced
  // without a word at the end. The generator below is treated the same way.
  if (line.flag("--fill") && options.choices.fill != Fill::canonical) {
    error = "--ffs: takes the canonical fill (give --fill canonical or no --fill)";
  } else if (line.flag("--generator") && options.choices.generator != Generator::counter) {
    error = "--ffs: takes the counter generator (give --generator counter or no --generator)";
  } else if (options.starts.size() != 1 || options.starts.front() != Start::random) {
    error = "--ffs: starts from the free state, give no --start";
  } else if (options.choices.ramp != Ramp::none) {
    error = "--ffs: each point starts afresh, give no --ramp";
  } else if (options.join) {
    error = "--ffs: give no --join: the shares of a stage are joined by the stage after";
  } else if (ffs.folder && ffs.folder->empty()) {
    error = "--ffs-dir: empty folder name";
  } else if (ffs.stage && !ffs.folder) {
    error = "--ffs-stage: give --ffs-dir DIR, where the stages are kept";
  } else if (options.shardCount != 1 && (!ffs.stage || *ffs.stage == 0)) {
    // Stage 0 cannot be split: a shard count other than 1 needs a stage of at least 1, and through
    // the test before it a folder as well.
    error = "--ffs: --shard K/N shares the trials of one --ffs-stage S, S from 1";
  }
  if (!error.empty()) return false;
  // Used for the check below and not stored: ffs.basin stays unset when the user gave none. For
  // auto the value 1 is never looked at, as the loop then has no sizes to go over.
  const std::int64_t basin =
      ffs.basin.value_or(ffs.interfaces.empty() ? 1 : defaultBasin(ffs.interfaces.front()));
  for (const TorusSize& size : ffs.interfaces.empty() ? std::vector<TorusSize>() : options.sizes) {
    for (const double density : options.densities) {
      // The particle number depends on both torus and density, so each pair is checked and the
      // first misfit is reported by name.
      const CanonicalCounts counts = canonicalCounts(size.rows, size.cols, density);
      error =
          interfaceFault(ffs.interfaces, basin, counts.a + counts.b,
                         "the " + nameOf(size) + " torus at density " + shortestDecimal(density));
      if (!error.empty()) return false;
    }
  }
  // A stage holds the states it starts from and those it keeps: about two
  // stages' trials of the largest torus, which must fit in memory, and in
  // what a 32-bit build can address, whose counts and indices then fit its
  // size_t.
  const std::optional<std::uint64_t> memory = physicalMemoryBytes();
  // 2 to the number of bits in size_t, as a double because 2^64 does not fit in 64 bits. A 32-bit
  // build gets 4294967296 bytes.
  const double addressable = std::ldexp(1.0, std::numeric_limits<std::size_t>::digits);
  // The smaller of memory and address space sets the room, and the address space alone where the
  // memory is unknown. The flag also picks the wording of the message.
  const bool byAddress = !memory || addressable < static_cast<double>(*memory);
  const double room = byAddress ? addressable : static_cast<double>(*memory);
  for (const TorusSize& size : options.sizes) {
    // Two stages, times the trials, times 8 bytes a word, times the words of one state, in doubles
    // so that a huge --ffs-trials cannot overflow. 10000 trials of 2000 words make 320000000
    // bytes, shown as 0.3 GB.
    const double bytes = 2.0 * static_cast<double>(ffs.trials) * 8.0 *
                         static_cast<double>(PlaneShape::of(size.rows, size.cols).wordCount());
    if (bytes <= room / 2) continue;
    error = "--ffs: " + std::to_string(ffs.trials) + " trials on the " + nameOf(size) +
            " torus keep about " + shortestDecimal(std::round(bytes / 1e8) / 10) +
            " GB of states, more than half of " +
            (byAddress ? std::string("the ") : std::string("this machine's ")) +
            shortestDecimal(std::round(room / 1e8) / 10) + " GB" +
            (byAddress ? " this build can address" : "") + ": give fewer --ffs-trials";
    return false;
  }
  // Set after the last refusal, and needed because the values in options may still be other
  // defaults that were let through above.
  options.choices.fill = Fill::canonical;
  options.choices.generator = Generator::counter;
  options.ffs = std::move(ffs);
  return true;
}

// What a committor scan runs and writes besides its own options: nothing of
// the runs table's.
bool committorAlone(const ProgramOptions& line, std::string& error) {
  std::vector<std::string> others = notWithCommittor();
  for (const ScanOutputKind& kind : scanOutputs()) others.emplace_back(kind.option);
  for (const std::string& option : others) {
    // Asks the command line and not options.outputs: the runs table is set to "-" there even when
    // no -o was given, and would be refused each time.
    if (!line.flag(option)) continue;
    error = option + ": not with --committor-sizes, whose runs start from its nuclei and " +
            "write --committor";
    return false;
  }
  return true;
}

// The levels must lie about every size, and the target within every point's
// particles, or no run could reach it.
bool checkCommittorLevels(const ScanOptions& options, const CommittorRule& rule,
                          std::string& error) {
  for (const std::int64_t n : rule.sizes) {
    // The basin must lie strictly below a size and the target strictly above it; a nucleus equal
    // to either level would have its outcome decided at the start.
    if (n <= rule.basin) {
      error = "--committor-sizes: " + std::to_string(n) + " is not above the basin " +
              std::to_string(rule.basin) + " (--committor-basin)";
    } else if (n >= rule.target) {
      error = "--committor-sizes: " + std::to_string(n) + " is not below the target " +
              std::to_string(rule.target) + " (--committor-target)";
    }
    if (!error.empty()) return false;
  }
  for (const TorusSize& size : options.sizes) {
    for (const double density : options.densities) {
      const CanonicalCounts counts = canonicalCounts(size.rows, size.cols, density);
      // A target equal to the particle number passes, as one cluster can hold them all. The
      // sparsest point on the smallest torus is usually the one that fails.
      if (rule.target <= counts.a + counts.b) continue;
      error = "--committor-target: " + std::to_string(rule.target) + " is more than the " +
              std::to_string(counts.a + counts.b) + " particles of " + nameOf(size) +
              " at density " + shortestDecimal(density);
      return false;
    }
  }
  return true;
}

// --committor-sizes and its levels: the scan's starts become its nuclei,
// each checked against every point as --start is.
bool readCommittor(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  const char* const levels[] = {"--committor-basin", "--committor-target", "--committor-every",
                                "--committor"};
  if (!line.flag("--committor-sizes")) {
    for (const char* option : levels) {
      if (!line.flag(option)) continue;
      error = std::string(option) + ": only with --committor-sizes";
      return false;
    }
    return true;
  }
  if (!committorAlone(line, error)) return false;
  CommittorRule rule;
  const auto sizes = [](const std::string& text, std::string& reason) {
    return parseWholeList(text, 1, maximumSites, reason);
  };
  if (!readOption(line, "--committor-sizes", sizes, rule.sizes, error)) return false;
  keepFirstOfEach(rule.sizes, "--committor-sizes", options.notes);
  // Integer half of the smallest size, but at least 1. Sizes 20 and 50 give basin 10 and, below,
  // target 100. The list must not be empty, as the results of min_element and max_element are
  // dereferenced.
  rule.basin =
      std::max<std::int64_t>(1, *std::min_element(rule.sizes.begin(), rule.sizes.end()) / 2);
  rule.target = 2 * *std::max_element(rule.sizes.begin(), rule.sizes.end());
  // The defaults are in place before the options are read, so a given level replaces its default.
  // The check comes last because it has to see the final levels.
  if (!readOption(line, "--committor-basin", wholeOf<std::int64_t>("--committor-basin"), rule.basin,
                  error) ||
      !readOption(line, "--committor-target", wholeOf<std::int64_t>("--committor-target"),
                  rule.target, error) ||
      !readOption(line, "--committor-every", wholeOf<int>("--committor-every"), rule.every,
                  error) ||
      !checkCommittorLevels(options, rule, error))
    return false;
  // Replaces the starts that readRunLists stored, so the plan, the point count and readFfs see one
  // start per nucleus size from here on.
  options.starts.clear();
  for (const std::int64_t n : rule.sizes) {
    options.starts.push_back(Start::nucleusOf(n));
    for (const TorusSize& size : options.sizes) {
      for (const double density : options.densities) {
        // startFits puts its reason in error; the option's name is then set in front, since the
        // user wrote --committor-sizes and not --start.
        if (startFits(options.starts.back(), size, density, error)) continue;
        error.insert(0, "--committor-sizes: ");
        return false;
      }
    }
  }
  options.committorOutput = line.value("--committor").value_or("-");
  if (options.committorOutput.empty()) {
    error = "--committor: empty file name";
    return false;
  }
  // An unknown ending is refused just for a name that writes a file, so that standard output, the
  // default "-", needs no ending.
  if (endingOf(options.committorOutput, {".csv"}) < 0 && writesAFile(options.committorOutput)) {
    error = unknownEnding("--committor", options.committorOutput, {".csv"});
    return false;
  }
  // Stored as the last step, so options.committor is not set when any level, start or output was
  // refused.
  options.committor = rule;
  return true;
}

}  // namespace

ParseOutcome parseScanOptions(int argc, const char* const* argv, ScanOptions& options,
                              std::string& text) {
  ProgramOptions line(scanProgram, page);
  line.addVersion(chosenPlaneEngineName());
  declare(line);
  // Has to be set before the line is read, so that file names are taken as operands. Whether they
  // are welcome is settled later by readJoin.
  line.takeOperands();
  const ParseOutcome outcome = line.read(argc, argv, text);
  // Help, version or a refusal ends here, with the text that read() left for the caller.
  if (outcome != ParseOutcome::run) return outcome;
  // Stored ahead of the readers, as readPassageSizes and readJoin already look at the outputs.
  for (const ScanOutputKind& kind : scanOutputs()) {
    options.outputs[static_cast<std::size_t>(kind.output)] = line.value(kind.option);
  }
  // Answered before any value is checked, so the engines can be listed whatever the other options
  // say. The outcome is help because there is just a text to print.
  if (line.flag("--engines")) {
    text = planeEngineList();
    return ParseOutcome::help;
  }
  options.outputs[static_cast<std::size_t>(ScanOutput::table)] = line.value("-o").value_or("-");
  options.recover = line.value("--recover");
  // A recovery needs the folder alone. The readers below are skipped, so the rest of options keeps
  // its defaults and must not be taken for a checked scan.
  if (options.recover) {
    if (options.recover->empty()) text = "--recover: empty folder name";
    return text.empty() ? ParseOutcome::run : ParseOutcome::refused;
  }
  // The || chain runs in this order and stops at the first refusal, whose text stands.
  // readRunLists comes first because the others test against its lists; readNumbers precedes
  // readJoin and readFfs, which look at the shard count; readCommittor precedes readFfs and
  // checkScale, as it changes the starts.
  if (!readRunLists(line, options, text) || !readOnsetTimes(line, options, text) ||
      !readRatesAt(line, options, text) || !readNumbers(line, options, text) ||
      !readChoices(line, options, text) || !readJoin(line, options, text) ||
      !readCommittor(line, options, text) || !readFfs(line, options, text) ||
      !checkScale(options, text) || !checkOutputs(options, text)) {
    return ParseOutcome::refused;
  }
  return ParseOutcome::run;
}

ParseOutcome parseScanOptions(const std::vector<std::string>& arguments, ScanOptions& options,
                              std::string& text) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  // The pointers refer to the caller's strings, which outlive the call below. No null pointer ends
  // the array, so its length is known from the count alone.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return parseScanOptions(static_cast<int>(argv.size()), argv.data(), options, text);
}
