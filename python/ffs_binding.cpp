// nelvar.ffs: forward flux sampling as nelvar-scan --ffs runs it, read by
// its own parser: the FFS table and the rate table as text, and the states
// kept at each point's last interface as Runs that go on from them.
#include <atomic>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "model/compact_lattice.h"
#include "python/arguments.h"
#include "python/bindings.h"
#include "python/interruption.h"
#include "python/lattice_bytes.h"
#include "python/module_run.h"
#include "scan/scan_ffs.h"
#include "scan/scan_options.h"
#include "scan/scan_program.h"

namespace py = pybind11;

namespace {

// Turns the Python arguments into nelvar-scan's command line, lets the scan's parser check it,
// runs the sampling without the GIL and returns two tables and the kept states. sampleByFfs drives
// the rest: ffsOptionsOf gives the options, scanJobOf the plan, and runScanFfs the points, from
// which runOf makes the Runs. While the sampling runs, its progress callback is the way back to
// Python. It shares `interrupt` and `raised` with sampleByFfs, which throws what was caught only
// once it holds the GIL again.
ScanOptions ffsOptionsOf(py::handle interfaces, py::handle density, py::handle bias,
                         py::handle size, py::handle warmup, py::handle measure, py::handle basin,
                         py::handle trials, py::handle every, py::handle firstSecond,
                         py::handle threads) {
  std::vector<std::string> arguments = {"nelvar-scan", "--quiet", "--runs=1"};
  const auto add = [&](const char* option, const std::string& text) {
    arguments.push_back(std::string(option) + "=" + text);
  };
  // A str reaches the parser as written; an iterable such as [10, 20] becomes "10,20".
  add("--ffs", py::isinstance<py::str>(interfaces) ? interfaces.cast<std::string>()
                                                   : wholeListText(interfaces, "interfaces"));
  add("--density", probabilityListText(density, "density"));
  add("--bias", probabilityListText(bias, "bias"));
  add("--size", sizeText(size, "size", true));
  add("--warmup", wholeNumberText(warmup, "warmup"));
  add("--measure", wholeNumberText(measure, "measure"));
  add("--ffs-trials", wholeNumberText(trials, "trials"));
  // None leaves the option out of the command line, so the parser's own default holds.
  if (!basin.is_none()) add("--ffs-basin", wholeNumberText(basin, "basin"));
  if (!every.is_none()) add("--ffs-every", wholeNumberText(every, "every"));
  add("--first-second", wholeNumberText(firstSecond, "first_second"));
  if (!threads.is_none()) add("--threads", wholeNumberText(threads, "threads"));
  ScanOptions options;
  std::string text;
  if (parseScanOptions(arguments, options, text) != ParseOutcome::run) {
    // The options as the keywords name them.
    for (const auto& [option, keyword] :
         {std::pair<std::string, std::string>{"--ffs-trials", "trials"},
          {"--ffs-basin", "basin"},
          {"--ffs-every", "every"},
          {"--ffs", "interfaces"}}) {
      // The colon belongs to the match: without it "--ffs" would also match a message about
      // "--ffs-trials". "--ffs-trials: ..." becomes "trials: ..."; a message that starts with none
      // of the four stays as it is.
      if (text.rfind(option + ":", 0) == 0) {
        text = keyword + text.substr(option.size());
        break;
      }
    }
    throw py::value_error(text);
  }
  return options;
}

// A kept state as a Run that goes on from it: no second of its own, its
// stream a trial's key past the plan's last stage, so it is a run of its own.
py::object runOf(const ScanFfsPoint& point, std::uint64_t index) {
  RunSettings settings = ffsPointOf(point.point).settings;
  const std::uint64_t key =
      trialKey(point.plan, ffsPointOf(point.point), point.plan.stageCount(), index);
  ScanLattice torus(settings, key);
  // Must come before the ModuleRun is made, whose constructor counts the particles of the torus it
  // is given.
  torus.restartFrom(point.run.kept.back()[index].planes, key);
  return py::cast(std::make_unique<ModuleRun>(py::none(), settings, std::move(torus)));
}

std::tuple<std::string, std::string, py::list> sampleByFfs(
    py::handle interfaces, py::handle density, py::handle bias, py::handle size, py::handle warmup,
    py::handle measure, py::handle basin, py::handle trials, py::handle every,
    py::handle firstSecond, py::handle threads, const py::object& progress,
    const py::object& warn) {
  const ScanOptions options = ffsOptionsOf(interfaces, density, bias, size, warmup, measure, basin,
                                           trials, every, firstSecond, threads);
  const ScanJob job = scanJobOf(options);
  const std::uint64_t total = ffsProgressUnits(options, job.plan);
  std::optional<std::vector<ScanFfsPoint>> points;
  std::string error;
  // An exception of `progress`, kept here until runScanFfs has returned.
  std::optional<py::error_already_set> raised;
  {
    const py::gil_scoped_release release;
    std::atomic<bool> interrupt{false};
    SignalPoll poll;
    auto shown = std::chrono::steady_clock::now();
    points = runScanFfs(
        options, job.plan,
        [&](std::uint64_t done) {
          const auto now = std::chrono::steady_clock::now();
          // A signal handler that raised has left its Python error set; it is picked up after the
          // run.
          if (poll.interrupted()) interrupt.store(true);
          // At most one report per 200 ms, and none after `progress` has raised: with units done
          // at 50, 150 and 250 ms, only the third is reported.
          if (progress.is_none() || raised || now - shown < std::chrono::milliseconds(200)) return;
          shown = now;
          const py::gil_scoped_acquire acquire;
          try {
            progress(done, total);
          } catch (py::error_already_set& e) {
            raised.emplace(std::move(e));
            interrupt.store(true);
          }
        },
        interrupt, error);
  }
  if (raised) throw std::move(*raised);
  if (!points) {
    // No message means that the run was stopped by a signal, so the Python error already set is
    // the one to throw.
    if (error.empty()) throw py::error_already_set();
    throw py::value_error(error);
  }
  // The time limit may have dropped the last report, so a finished run ends with one at the full
  // total.
  if (!progress.is_none()) progress(total, total);
  for (const std::string& note : ffsNotes(*points)) warn(note, "FfsWarning");
  py::list states;
  for (const ScanFfsPoint& p : *points) {
    py::list kept;
    // A point that kept no state still gets its empty list, so the lists stay in step with the
    // points.
    for (std::uint64_t k = 0; k < p.run.kept.back().size(); ++k) kept.append(runOf(p, k));
    states.append(kept);
  }
  return {ffsTable(*points), ffsRateTable(*points), states};
}

}  // namespace

// Registered without argument names, so callers pass all the arguments by position, in the order
// of sampleByFfs.
void bindFfs(py::module_& module) { module.def("ffs", &sampleByFfs); }
