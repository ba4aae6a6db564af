#include "scan/scan_options.h"

#include <algorithm>

#include "io/input_file.h"
#include "io/output_place.h"
#include "io/program_options.h"
#include "io/system.h"
#include "model/plane_engines.h"
#include "scan/scan_lattice.h"
#include "scan/scan_plan.h"

int availableCores() { return std::min(usableCores(), maximumThreads); }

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

std::string gigabytes(std::uint64_t bytes) {
  return std::to_string((bytes + (std::uint64_t{1} << 29)) >> 30) + " GB";
}

bool checkOutputs(const ScanOptions& options, std::string& error) {
  std::vector<std::pair<std::string, std::string>> outputs = {{"-o", options.table}};
  if (options.series) outputs.emplace_back("--series", *options.series);
  if (options.svg) outputs.emplace_back("--svg", *options.svg);
  if (options.summary) outputs.emplace_back("--summary", *options.summary);
  if (options.phase) outputs.emplace_back("--phase", *options.phase);
  if (options.survival) outputs.emplace_back("--survival", *options.survival);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (outputs[k].second.empty()) {
      error = outputs[k].first + ": empty file name";
      return false;
    }
    for (std::size_t m = 0; m < k; ++m) {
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

bool checkScale(const ScanOptions& options, std::string& error) {
  const std::uint64_t points = static_cast<std::uint64_t>(options.densities.size()) *
                               options.starts.size() * options.biases.size() * options.sizes.size();
  if (points > maximumPoints) {
    error = "the scan has " + std::to_string(points) + " points, more than " +
            std::to_string(maximumPoints);
    return false;
  }
  if (options.svg && options.biases.size() * options.sizes.size() > maximumPictureRows) {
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
  const RunRange share = plan.share(options.shard, options.shardCount);
  std::uint64_t lattices = std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(share.size(), static_cast<std::uint64_t>(options.threads)));
  // A ramp keeps the final state of each second's run until the next
  // density's run of that second takes it.
  if (options.choices.ramp != Ramp::none)
    lattices += std::min<std::uint64_t>(share.size(), static_cast<std::uint64_t>(options.runs));
  const std::optional<std::uint64_t> machineMemory = physicalMemoryBytes();
  const bool knowMemory = machineMemory.has_value();
  const std::uint64_t memory = machineMemory.value_or(0);
  for (const TorusSize& size : options.sizes) {
    const std::int64_t sites = std::int64_t{size.rows} * size.cols;
    const std::string name = std::to_string(size.rows) + "x" + std::to_string(size.cols);
    if (sites > maximumSites) {
      error = "--size: " + name + " has more than " + std::to_string(maximumSites) + " sites";
      return false;
    }
    // A lattice per thread and, with a series, the lines of about two runs
    // per thread: the one being stepped and the one waiting for the writer.
    std::uint64_t perThread = static_cast<std::uint64_t>(sites) * scanBytesPerSite;
    int steps = 0;
    for (const RunWindow& window : options.windows) steps = std::max(steps, window.steps());
    if (options.series) perThread += static_cast<std::uint64_t>(steps) * 2 * 112;
    const std::uint64_t needed = perThread * lattices;
    if (knowMemory && needed > memory / 2) {
      error = "--size: " + name + " on " + std::to_string(lattices) + " threads needs about " +
              gigabytes(needed) + ", more than half of this machine's " + gigabytes(memory) +
              " (use fewer --threads)";
      return false;
    }
  }
  return true;
}

// One option's value through `parse`, which returns nothing and says why
// when the text is not a value; `out` keeps its default without the option.
template <typename T, typename Parse>
bool read(const ProgramOptions& line, const std::string& name, Parse parse, T& out,
          std::string& error) {
  const std::optional<std::string> text = line.value(name);
  if (!text) return true;
  std::string reason;
  std::optional<T> value = parse(*text, reason);
  if (!value) {
    error = name + ": " + reason;
    return false;
  }
  out = std::move(*value);
  return true;
}

// Reads a whole number from `low` to `high`; `what` completes "'x' is not ...".
template <typename T>
auto whole(std::int64_t low, std::int64_t high, const std::string& what) {
  return [=](const std::string& text, std::string& reason) -> std::optional<T> {
    const std::optional<std::int64_t> value = parseWhole(text, low, high);
    if (!value) reason = inQuotes(text) + " is not " + what;
    return value ? std::optional<T>(static_cast<T>(*value)) : std::nullopt;
  };
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseShare(const std::string& text,
                                                                std::string& reason) {
  const std::size_t slash = text.find('/');
  const auto part = [&](std::size_t from, std::size_t length) {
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

// A list that gives a value twice would only run the same runs again: the
// repeats are dropped, with a note for each value repeated.
template <typename T, typename Same, typename Show>
void keepFirstOfEach(std::vector<T>& values, const std::string& name, Same same, Show show,
                     std::vector<std::string>& notes) {
  std::vector<T> kept;
  std::vector<T> noted;
  for (const T& value : values) {
    const auto isValue = [&](const T& other) { return same(value, other); };
    if (std::none_of(kept.begin(), kept.end(), isValue)) {
      kept.push_back(value);
    } else if (std::none_of(noted.begin(), noted.end(), isValue)) {
      noted.push_back(value);
      notes.push_back(name + ": " + show(value) + " appears more than once; it runs once");
    }
  }
  values = std::move(kept);
}

void declare(ProgramOptions& line, const ScanOptions& defaults) {
  line.addValue("--density", "LIST", "filling densities in [0, 1]", "0.05:0.95:0.05");
  line.addValue("--bias", "LIST", "probabilities of a favoured direction in [0, 1]", "0.9");
  line.addValue("--size", "LIST", "torus sizes, N for N x N or RxC, ranges of N (32:256:x2)", "30");
  line.addValue("--steps", "T", "time steps per run, the last tenth measured",
                std::to_string(defaults.steps));
  line.addValue("--runs", "K", "runs per point, seconds S to S+K-1", std::to_string(defaults.runs));
  line.addValue("--first-second", "S", "clock second S of each point's first run",
                std::to_string(defaults.firstSecond));
  line.addValue("--warmup", "LIST", "steps run before the measuring window (with --measure)", "0");
  line.addValue("--measure", "LIST", "steps of the measuring window (with --warmup)", "100");
  line.addValue("--sample-every", "K",
                "sample the order parameter after every K-th step, 0 never (default: by size, "
                "at most a tenth of the time)");
  line.addValue("--fill", "NAME",
                "bernoulli (each site by the density) or canonical (exact counts)", "bernoulli");
  line.addValue("--generator", "NAME", "lcg (nelvar's) or counter (no period, for long runs)",
                "lcg");
  line.addValue("--start", "LIST",
                "first states: random (the fill) and jam (one band across the drive)", "random");
  line.addValue("--ramp", "NAME",
                "none, up or down: each density continues the previous one's final states", "none");
  line.addValue("--threads", "N", "worker threads (default: the CPUs this process may use)");
  line.addValue("--shard", "K/N", "do only the K-th of N shares of equal work", "1/1");
  line.addFlag("--join",
               "join the parts named, runs tables (and series, with --series) of --shard K/N "
               "for K = 1 to N, instead of running");
  line.addValue("--shards", "N", "with --join: the N of the parts' --shard K/N");
  line.addFlag("--quiet", "no progress bar");
  line.addFlag("--engines", "list the engines (NELVAR_ENGINE=NAME chooses one) and exit");
  line.addValue("-o", "FILE.csv", "runs table, one line per run (default: standard output)");
  line.addValue("--series", "FILE.csv", "table of every run's steps");
  line.addValue("--svg", "FILE.svg", "picture of the scan");
  line.addValue("--summary", "FILE.csv", "per point: jammed share, both branches, order parameter");
  line.addValue("--phase", "FILE.csv", "per bias, size and window: the onset density rho50");
  line.addValue("--survival", "FILE.csv", "per point: Kaplan-Meier survival of the free state");
}

bool readLists(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  if (!read(line, "--density", parseProbabilityList, options.densities, error) ||
      !read(line, "--bias", parseProbabilityList, options.biases, error) ||
      !read(line, "--size", parseSizeList, options.sizes, error)) {
    return false;
  }
  const auto sameNumber = [](double a, double b) { return a == b; };
  const auto sameSize = [](const TorusSize& a, const TorusSize& b) {
    return a.rows == b.rows && a.cols == b.cols;
  };
  const auto sizeName = [](const TorusSize& size) {
    return std::to_string(size.rows) + "x" + std::to_string(size.cols);
  };
  keepFirstOfEach(options.densities, "--density", sameNumber, shortestDecimal, options.notes);
  keepFirstOfEach(options.biases, "--bias", sameNumber, shortestDecimal, options.notes);
  keepFirstOfEach(options.sizes, "--size", sameSize, sizeName, options.notes);
  return true;
}

// --steps T, or every pair of --warmup and --measure values, measuring
// window by window.
bool readWindows(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  const bool given = line.flag("--warmup") || line.flag("--measure");
  if (given && line.flag("--steps")) {
    error = "--steps: give either --steps or --warmup and --measure";
    return false;
  }
  if (!given) {
    options.windows = {RunWindow::ofSteps(options.steps)};
    return true;
  }
  constexpr std::int64_t most = 2147483647;
  const auto wholeList = [](std::int64_t low) {
    return [low](const std::string& text, std::string& reason) {
      return parseWholeList(text, low, most, reason);
    };
  };
  std::vector<std::int64_t> warmups{0};
  std::vector<std::int64_t> measures{100};
  if (!read(line, "--warmup", wholeList(0), warmups, error) ||
      !read(line, "--measure", wholeList(1), measures, error)) {
    return false;
  }
  const auto same = [](std::int64_t a, std::int64_t b) { return a == b; };
  const auto show = [](std::int64_t value) { return std::to_string(value); };
  keepFirstOfEach(warmups, "--warmup", same, show, options.notes);
  keepFirstOfEach(measures, "--measure", same, show, options.notes);
  options.windows.clear();
  for (const std::int64_t measure : measures) {
    for (const std::int64_t warmup : warmups) {
      if (warmup + measure > most) {
        error = "--warmup: " + show(warmup) + " and --measure " + show(measure) +
                " make more than " + show(most) + " steps";
        return false;
      }
      options.windows.push_back({static_cast<int>(warmup), static_cast<int>(measure)});
    }
  }
  return true;
}

// --start: a list of names, each a branch of every point.
std::optional<std::vector<Start>> parseStartList(const std::string& text, std::string& reason) {
  std::vector<Start> starts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    const std::string name = text.substr(from, comma == std::string::npos ? comma : comma - from);
    const std::optional<Start> start = startNamed(name);
    if (!start) {
      reason = inQuotes(name) + " is not one of random, jam";
      return std::nullopt;
    }
    starts.push_back(*start);
    if (comma == std::string::npos) return starts;
    from = comma + 1;
  }
}

// A ramp goes along the densities in its direction: a list in another
// order is sorted, with a note.
void orderForRamp(ScanOptions& options) {
  const Ramp ramp = options.choices.ramp;
  if (ramp == Ramp::none) return;
  std::vector<double>& d = options.densities;
  const auto before = [ramp](double x, double y) { return ramp == Ramp::up ? x < y : x > y; };
  if (std::is_sorted(d.begin(), d.end(), before)) return;
  std::sort(d.begin(), d.end(), before);
  options.notes.push_back(std::string("--ramp ") + nameOf(ramp) + ": the densities run from " +
                          (ramp == Ramp::up ? "lowest to highest" : "highest to lowest"));
}

// The choices every run of the scan shares.
bool readChoices(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  const auto named = [](auto byName, const char* choices) {
    return [=](const std::string& text, std::string& reason) {
      auto value = byName(text);
      if (!value) reason = inQuotes(text) + " is not one of " + choices;
      return value;
    };
  };
  const auto sameStart = [](Start a, Start b) { return a == b; };
  const auto startName = [](Start start) { return std::string(nameOf(start)); };
  if (!read(line, "--start", parseStartList, options.starts, error) ||
      !read(line, "--ramp", named(rampNamed, "none, up, down"), options.choices.ramp, error)) {
    return false;
  }
  keepFirstOfEach(options.starts, "--start", sameStart, startName, options.notes);
  orderForRamp(options);
  return read(line, "--fill", named(fillNamed, "bernoulli, canonical"), options.choices.fill,
              error) &&
         read(line, "--generator", named(generatorNamed, "lcg, counter"), options.choices.generator,
              error) &&
         read(line, "--sample-every",
              whole<std::optional<int>>(0, 2147483647, "a whole number from 0"),
              options.choices.sampleEvery, error);
}

bool readNumbers(const ProgramOptions& line, ScanOptions& options, std::string& error) {
  // Far enough from the limits of 64 bits that first + runs cannot overflow.
  constexpr std::int64_t secondLimit = std::int64_t{1} << 61;
  const std::string fromOne = "a whole number from 1";
  std::pair<std::int64_t, std::int64_t> share{options.shard, options.shardCount};
  options.threads = availableCores();
  if (!read(line, "--steps", whole<int>(1, 2147483647, fromOne), options.steps, error) ||
      !read(line, "--runs", whole<std::int64_t>(1, maximumRuns, fromOne), options.runs, error) ||
      !read(line, "--first-second",
            whole<std::int64_t>(-secondLimit, secondLimit, "a whole number of seconds"),
            options.firstSecond, error) ||
      !read(line, "--threads",
            whole<int>(1, maximumThreads, fromOne + " to " + std::to_string(maximumThreads)),
            options.threads, error) ||
      !read(line, "--shard", parseShare, share, error)) {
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
  if (!options.join) {
    if (!options.parts.empty()) {
      error = "unexpected argument '" + displayName(options.parts.front()) + "': " + scanProgram +
              " takes names of files only with --join (see --help)";
    } else if (shares) {
      error = "--shards: only with --join";
    }
    return error.empty();
  }
  const std::optional<std::int64_t> count =
      shares ? parseWhole(*shares, 1, maximumShares) : std::nullopt;
  if (!shares) {
    error = "--join: give --shards N, the N of the parts' --shard K/N";
  } else if (!count) {
    error = "--shards: " + inQuotes(*shares) + " is not a whole number from 1 to " +
            std::to_string(maximumShares);
  } else if (options.shardCount != 1) {
    error = "--join: joins every share, give no --shard";
  } else if (options.parts.empty()) {
    error = "--join: name the parts, the files that --shard K/N wrote";
  }
  for (const std::string& part : options.parts) {
    if (!error.empty()) break;
    if (part == "-") error = "--join: name the parts as files, not '-'";
  }
  for (const auto& [option, output] : {std::pair<std::string, std::string>{"-o", options.table},
                                       {"--series", options.series.value_or("-")},
                                       {"--svg", options.svg.value_or("-")},
                                       {"--summary", options.summary.value_or("-")},
                                       {"--phase", options.phase.value_or("-")},
                                       {"--survival", options.survival.value_or("-")}}) {
    if (error.empty() && isOneOfTheInputs(output, options.parts))
      error = option + ": " + inQuotes(output) + " is one of the parts";
  }
  options.shares = count.value_or(0);
  return error.empty();
}

}  // namespace

ParseOutcome parseScanOptions(int argc, const char* const* argv, ScanOptions& options,
                              std::string& text) {
  ProgramOptions line(scanProgram, page);
  line.addVersion(chosenPlaneEngineName());
  declare(line, options);
  line.takeOperands();
  switch (line.read(argc, argv, text)) {
    case ProgramOptions::Outcome::help:
      return ParseOutcome::help;
    case ProgramOptions::Outcome::refused:
      return ParseOutcome::refused;
    case ProgramOptions::Outcome::run:
      break;
  }
  if (line.flag("--engines")) {
    text = planeEngineList();
    return ParseOutcome::help;
  }
  options.table = line.value("-o").value_or("-");
  options.series = line.value("--series");
  options.svg = line.value("--svg");
  options.summary = line.value("--summary");
  options.phase = line.value("--phase");
  options.survival = line.value("--survival");
  if (!readLists(line, options, text) || !readNumbers(line, options, text) ||
      !readWindows(line, options, text) || !readChoices(line, options, text) ||
      !readJoin(line, options, text) || !checkScale(options, text) ||
      !checkOutputs(options, text)) {
    return ParseOutcome::refused;
  }
  return ParseOutcome::run;
}
