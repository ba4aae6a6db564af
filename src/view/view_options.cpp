/*
 * Turns nelvar-view's command line into ViewOptions. parseViewOptions declares the options, lets
 * ProgramOptions read the arguments, then calls readSource, which either makes sure that no run
 * option came without --second or has readRun build the request. A failure travels up as false
 * with its reason in one shared string, and ends as ParseOutcome::refused. The field tables bound
 * single values; limits that join several, the torus's sites and --at against the run's steps, are
 * checked here.
 */
#include "view/view_options.h"

#include "io/program_options.h"
#include "io/run_options.h"
#include "io/system.h"
#include "io/value_lists.h"
#include "model/plane_engines.h"
#include "model/run_definition.h"
#include "view/view_fields.h"

namespace {

// The statuses of a stopped run are 128 plus the signal's number: SIGINT 2, SIGTERM 15 and SIGHUP
// 1 give 130, 143 and 129.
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

void declareRun(ProgramOptions& line) {
  declareRunOptions(line, RunValues::one);
  declareFields(line, viewFields(), RunValues::one);
}

// One of nelvar-view's own whole numbers, within its row's bounds, when given.
bool readWhole(const ProgramOptions& line, const std::string& name,
               std::optional<std::int64_t>& out, std::string& error) {
  const std::optional<std::string> text = line.value(name);
  // An absent option is no failure: `out` stays empty, and the caller picks the default.
  if (!text) return true;
  // `name` must be a row of viewFields(), since the result is dereferenced untested: a new option
  // needs its row before it is read here.
  const Field& field = *fieldNamed(viewFields(), name);
  out = parseWhole(*text, field.low, field.high, error);
  if (!out) error = name + ": " + error;
  return out.has_value();
}

// The run the shared options describe, within the largest torus a run from
// parameters plays.
bool readParameters(const ProgramOptions& line, RunRequest& request, std::string& error) {
  RunParameters parameters;
  std::vector<std::string> notes;  // one value each: nothing is given twice
  if (!readRunOptions(line, RunValues::one, parameters, notes, error)) return false;
  const TorusSize size = parameters.sizes.front();
  // Widened before multiplying, so that two large int sides cannot overflow ahead of the
  // comparison. 4096 x 4096 is 2^24 sites and passes; 4096 x 4097 is 16781312 and is refused.
  if (std::int64_t{size.rows} * size.cols > largestRunSites) {
    error = "--size: " + tooManySites(size, largestRunSites);
    return false;
  }
  RunDefinition definition;
  definition.density = parameters.densities.front();
  definition.bias = parameters.biases.front();
  definition.rows = size.rows;
  definition.cols = size.cols;
  definition.fill = parameters.fill;
  definition.generator = parameters.generator;
  definition.start = parameters.starts.front();
  definition.window = parameters.windows.front();
  definition.second = request.second;
  request.settings = definition.settings();
  request.steps = definition.window.steps();
  // Set only when a window was given; otherwise the request's warmup stays as it was.
  if (parameters.windowGiven) request.warmup = definition.window.warmup;
  return true;
}

bool readRun(const ProgramOptions& line, RunOptions& run, std::string& error) {
  const std::string secondText = line.value("--second").value_or("");
  const std::optional<std::int64_t> second = parseSecond(secondText, error);
  if (!second) error = "--second: " + error;
  std::optional<std::int64_t> every, at, site, threads;
  // Has to come before readParameters, which copies request.second into the definition that the
  // settings are made from. The chain below stops at its first failure, so `error` keeps that
  // one's reason.
  if (second) run.request.second = *second;
  if (!second || !readParameters(line, run.request, error) ||
      !readWhole(line, "--every", every, error) || !readWhole(line, "--at", at, error) ||
      !readWhole(line, "--site-pixels", site, error) ||
      !readWhole(line, "--threads", threads, error))
    return false;
  run.request.threads = threads ? static_cast<int>(*threads) : availableCores();
  run.everyGiven = every.has_value();
  // Rounded up, so the default keeps at most about a hundred states and a short run still gets 1,
  // not 0: 50 steps give 149 / 100 = 1, and 1050 steps give 1149 / 100 = 11.
  run.request.every = every.value_or((run.request.steps + defaultKeptSteps - 1) / defaultKeptSteps);
  run.at = at;
  if (site) run.sitePixels = static_cast<int>(*site);
  // The row bounds --at by maximumSteps alone; the run's own length is known only now. The last
  // step itself is accepted: a run of 100 steps takes 0 to 100.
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
    // Going through both tables means that a row added to either is refused without --second, with
    // no change here.
    for (const std::vector<Field>* table : {&runFields(), &viewFields()}) {
      for (const Field& field : *table) {
        if (!line.flag(field.name)) continue;
        error = std::string(field.name) +
                " belongs to a run from its parameters: give --second S, the clock second "
                "that seeds it";
        return false;
      }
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
  // Stored only once everything was read, so a refused run leaves options.run as it was.
  options.run = run;
  return true;
}

}  // namespace

ParseOutcome parseViewOptions(int argc, const char* const* argv, ViewOptions& options,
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
                  "one state of a run from --second as a picture for figures, or the first "
                  "state a stage file FILE.ffs of nelvar-scan --ffs kept (in builds with "
                  "libpng)");
  line.addFlag("--check",
               "find the clock second of each report and replay its run: one line per report, "
               "exit status 1 when a line differs");
  declareRun(line);
  line.takeOperands();
  const ParseOutcome outcome = line.read(argc, argv, text);
  if (outcome != ParseOutcome::run) return outcome;
  // These must be filled before readSource, which looks at `check` and `inputs` to refuse reports
  // beside --second.
  options.output = line.value("-o");
  options.check = line.flag("--check");
  options.inputs = line.operands();
  if (options.check && options.output) {
    text = "--check writes no file; leave out -o";
    return ParseOutcome::refused;
  }
  if (!readSource(line, options, text)) return ParseOutcome::refused;
  return ParseOutcome::run;
}
