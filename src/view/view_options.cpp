#include "view/view_options.h"

#include "io/program_options.h"
#include "io/system.h"
#include "io/value_lists.h"
#include "model/plane_engines.h"

namespace {

const ProgramOptions::Page page = {
    "nelvar-view [-o FILE] [REPORT ...]\n"
    "nelvar-view --check REPORT ...\n"
    "nelvar-view --second S [--density D --bias B --size RxC --steps T] -o FILE",
    "Reads saved nelvar reports (standard input when none is named, or for \"-\"),\n"
    "or plays the scan's run of the parameters given after --second.",
    "A report fixes its clock second modulo 2^31, so --check names two: S and\n"
    "S + 2^31 give the same run. Outputs are replaced only when all went well.\n"
    "Exit status: 0 on success, 1 when a report is not nelvar's run of any second\n"
    "(nothing is drawn then), 2 when an input is not a well-formed nelvar report,\n"
    "an option is wrong or a file cannot be read or written; a run from --second\n"
    "stopped by Ctrl-C, kill or a closed terminal ends with 130, 143 or 129 and\n"
    "writes nothing.\n"};

const char* const runOptionNames[] = {"--density",     "--bias",  "--size",
                                      "--steps",       "--every", "--at",
                                      "--site-pixels", "--start", "--threads"};

void declareRun(ProgramOptions& line) {
  line.addValue("--second", "S",
                "play the scan's run of clock second S, of the parameters below, instead of a "
                "report");
  line.addValue("--density", "D", "its filling density in [0, 1] (default: 0.5)");
  line.addValue("--bias", "B", "its probability of a favoured direction in [0, 1] (default: 0.9)");
  line.addValue("--size", "RxC", "its torus, N for N x N or RxC (default: 30)");
  line.addValue("--steps", "T", "its time steps (default: 100)");
  line.addValue("--warmup", "T0", "or its steps before the scan's measuring window (default: 0)");
  line.addValue("--measure", "T1", "and the window's steps: T0 + T1 in all (default: 100)");
  line.addValue("--fill", "NAME", "bernoulli (nelvar's) or canonical, as the scan's");
  line.addValue("--generator", "NAME", "lcg (nelvar's) or counter, as the scan's");
  line.addValue("--start", "NAME",
                "random (the fill) or jam (one band across the drive), as the scan's");
  line.addValue("--every", "K",
                "keep every K-th state for the page or the GIF, the last one too (default: "
                "about a hundredth of the steps)");
  line.addValue("--at", "STEP", "the state a PNG shows (default: the last)");
  line.addValue("--threads", "N",
                "threads stepping a large torus in bands, the same run for any N (default: the "
                "CPUs this process may use)");
  line.addValue("--site-pixels", "K", "pixels a side of each site in a PNG (default: 4)");
}

// One option's whole number from `low` to `high`, when given.
bool readWhole(const ProgramOptions& line, const std::string& name, std::int64_t low,
               std::int64_t high, std::optional<std::int64_t>& out, std::string& error) {
  const std::optional<std::string> text = line.value(name);
  if (!text) return true;
  out = parseWhole(*text, low, high);
  if (!out) {
    error = name + ": '" + *text + "' is not a whole number from " + std::to_string(low) + " to " +
            std::to_string(high);
  }
  return out.has_value();
}

// One value of the scan's lists: the same words, and the same numbers.
bool readProbability(const ProgramOptions& line, const std::string& name, double& out,
                     std::string& error) {
  const std::optional<std::string> text = line.value(name);
  if (!text) return true;
  std::string reason;
  const std::optional<std::vector<double>> values = parseProbabilityList(*text, reason);
  if (!values || values->size() != 1) {
    error = name + ": " + (values ? "a run has one value; the scan takes lists" : reason);
    return false;
  }
  out = values->front();
  return true;
}

bool readSize(const ProgramOptions& line, RunSettings& settings, std::string& error) {
  const std::optional<std::string> text = line.value("--size");
  if (!text) return true;
  std::string reason;
  const std::optional<std::vector<TorusSize>> sizes = parseSizeList(*text, reason);
  if (!sizes || sizes->size() != 1) {
    error = "--size: " + (sizes ? "a run has one size; the scan takes lists" : reason);
    return false;
  }
  settings.rows = sizes->front().rows;
  settings.cols = sizes->front().cols;
  if (std::int64_t{settings.rows} * settings.cols > largestRunSites) {
    error = "--size: " + *text + " has more than " + std::to_string(largestRunSites) + " sites";
    return false;
  }
  return true;
}

// --steps T, or --warmup T0 and --measure T1 for T0 + T1 steps, as the scan takes them.
bool readSteps(const ProgramOptions& line, RunRequest& request, std::string& error) {
  const bool window = line.value("--warmup") || line.value("--measure");
  if (window && line.value("--steps")) {
    error = "--steps: give either --steps or --warmup and --measure";
    return false;
  }
  constexpr std::int64_t most = 2147483647;
  std::optional<std::int64_t> steps, warmup, measure;
  if (!readWhole(line, "--steps", 1, most, steps, error) ||
      !readWhole(line, "--warmup", 0, most, warmup, error) ||
      !readWhole(line, "--measure", 1, most, measure, error))
    return false;
  request.steps = steps.value_or(100);
  if (!window) return true;
  request.warmup = warmup.value_or(0);
  request.steps = *request.warmup + measure.value_or(100);
  if (request.steps > most) {
    error = "--warmup and --measure make more than " + std::to_string(most) + " steps";
    return false;
  }
  return true;
}

bool readChoices(const ProgramOptions& line, RunSettings& settings, std::string& error) {
  if (const std::optional<std::string> fill = line.value("--fill")) {
    const std::optional<Fill> named = fillNamed(*fill);
    if (!named) error = "--fill: '" + *fill + "' is not one of bernoulli, canonical";
    settings.fill = named.value_or(settings.fill);
    if (!named) return false;
  }
  if (const std::optional<std::string> generator = line.value("--generator")) {
    const std::optional<Generator> named = generatorNamed(*generator);
    if (!named) error = "--generator: '" + *generator + "' is not one of lcg, counter";
    settings.generator = named.value_or(settings.generator);
    if (!named) return false;
  }
  if (const std::optional<std::string> start = line.value("--start")) {
    const std::optional<Start> named = startNamed(*start);
    if (!named) error = "--start: '" + *start + "' is not one of random, jam";
    settings.start = named.value_or(settings.start);
    if (!named) return false;
  }
  return true;
}

bool readRun(const ProgramOptions& line, RunOptions& run, std::string& error) {
  constexpr std::int64_t secondLimit = std::int64_t{1} << 61;
  std::optional<std::int64_t> second, every, at, site, threads;
  if (!readWhole(line, "--second", -secondLimit, secondLimit, second, error) ||
      !readProbability(line, "--density", run.request.settings.density, error) ||
      !readProbability(line, "--bias", run.request.settings.bias, error) ||
      !readSize(line, run.request.settings, error) || !readSteps(line, run.request, error) ||
      !readChoices(line, run.request.settings, error) ||
      !readWhole(line, "--every", 1, 2147483647, every, error) ||
      !readWhole(line, "--at", 0, 2147483647, at, error) ||
      !readWhole(line, "--site-pixels", 1, 1024, site, error) ||
      !readWhole(line, "--threads", 1, 1024, threads, error))
    return false;
  run.request.threads = threads ? static_cast<int>(*threads) : usableCores();
  run.request.second = *second;
  run.request.settings.seed = seedOfSecond(*second);
  run.everyGiven = every.has_value();
  run.request.every = every.value_or((run.request.steps + defaultKeptSteps - 1) / defaultKeptSteps);
  run.at = at;
  if (site) run.sitePixels = static_cast<int>(*site);
  if (at && *at > run.request.steps) {
    error = "--at " + std::to_string(*at) + " is past the run's last step, " +
            std::to_string(run.request.steps);
    return false;
  }
  return true;
}

// A run from parameters or reports, never both.
bool readSource(const ProgramOptions& line, ViewOptions& options, std::string& error) {
  if (!line.value("--second")) {
    for (const char* name : runOptionNames) {
      if (!line.value(name)) continue;
      error = std::string(name) +
              " belongs to a run from its parameters: give --second S, the clock second "
              "that seeds it";
      return false;
    }
    return true;
  }
  if (options.check || !options.inputs.empty()) {
    error = options.check
                ? "--check replays reports; a run from --second needs none"
                : "a run from --second takes no report; leave out " + options.inputs.front();
    return false;
  }
  RunOptions run;
  if (!readRun(line, run, error)) return false;
  options.run = run;
  return true;
}

}  // namespace

ViewParse parseViewOptions(int argc, const char* const* argv, ViewOptions& options,
                           std::string& text) {
  ProgramOptions line(viewProgram, page);
  line.addVersion(chosenPlaneEngineName());
  // One option, three outputs: the help gives each its own row.
  line.addValue("-o", "FILE", "");
  line.addHelpRow("-o FILE.svg",
                  "one picture of the reports: the first one's initial and final lattice, the "
                  "net current per step of each with their mean, the departures in favoured and "
                  "unfavoured directions and the autocorrelation against the shift (also "
                  "without -o, on standard output)");
  line.addHelpRow("-o FILE.html",
                  "a self-contained page that plays the run of one report, or of --second");
  line.addHelpRow("-o FILE.gif",
                  "an animated GIF of the run of one report, or of --second (in builds with "
                  "giflib)");
  line.addHelpRow("-o FILE.png",
                  "one state of a run from --second as a picture for figures (in builds with "
                  "libpng)");
  line.addFlag("--check",
               "find the clock second of each report and replay its run: one line per report, "
               "exit status 1 when a line differs");
  declareRun(line);
  line.takeOperands();
  switch (line.read(argc, argv, text)) {
    case ProgramOptions::Outcome::help:
      return ViewParse::help;
    case ProgramOptions::Outcome::refused:
      return ViewParse::refused;
    case ProgramOptions::Outcome::run:
      break;
  }
  options.output = line.value("-o");
  options.check = line.flag("--check");
  options.inputs = line.operands();
  if (options.check && options.output) {
    text = "--check writes no file; leave out -o";
    return ViewParse::refused;
  }
  if (!readSource(line, options, text)) return ViewParse::refused;
  return ViewParse::run;
}
