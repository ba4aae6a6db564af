// nelvar.Run: one run of the scan's engine, stepped from Python, its states
// and step counts as NumPy arrays filled without a Python call per step.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "io/run_options.h"
#include "io/system.h"
#include "io/text.h"
#include "io/value_lists.h"
#include "model/run_settings.h"
#include "model/step_counts.h"
#include "python/arguments.h"
#include "python/bindings.h"
#include "python/interruption.h"
#include "python/lattice_bytes.h"
#include "scan/scan_lattice.h"
#include "scan/scan_options.h"

namespace py = pybind11;

namespace {

constexpr std::int64_t mostSteps = std::numeric_limits<std::int64_t>::max();

// The run and what Python reads of it. The engine is stepped without the
// GIL, so `busy` keeps two Python threads from stepping or reading one run
// at once; it is only ever locked with the GIL released.
class ModuleRun {
 public:
  ModuleRun(py::object second, const RunSettings& settings, ScanLattice torus)
      : second_(std::move(second)),
        settings_(settings),
        torus_(std::move(torus)),
        a_(torus_.particleCount(speciesA)),
        b_(torus_.particleCount(speciesB)) {}

  py::object second_;
  RunSettings settings_;
  ScanLattice torus_;
  int a_ = 0;
  int b_ = 0;
  std::atomic<std::int64_t> step_{0};
  std::mutex busy_;

  int rows() const { return torus_.rowCount(); }
  int cols() const { return torus_.colCount(); }
  void stepOnce() {
    torus_.sweep();
    step_.store(step_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
};

// What record() returns.
struct Recording {
  py::array_t<std::uint8_t> states;
  py::array_t<std::int32_t> departures;
  py::array_t<std::int64_t> current;
  std::int64_t firstStep = 0;
  std::int64_t every = 1;
};

double probability(py::handle value, const char* name) {
  std::string error;
  const std::optional<double> read = parseOneProbability(probabilityListText(value, name), error);
  if (!read) refuseValue(name, error);
  return *read;
}

// Refuses what cannot fit, with the scan's limits and messages.
TorusSize torusSize(py::handle value) {
  std::string error;
  const std::optional<TorusSize> size =
      parseOneSize(sizeListText(value, "size"), maximumSites, error);
  if (!size) refuseValue("size", error);
  const std::int64_t sites = std::int64_t{size->rows} * size->cols;
  const std::uint64_t memory = physicalMemoryBytes().value_or(0);
  if (memory != 0 && static_cast<std::uint64_t>(sites) * scanBytesPerSite > memory / 2) {
    refuseValue("size", nameOf(*size) + " needs more than half of this machine's memory");
  }
  return *size;
}

// A choice by its name, refused as the tools' options refuse it.
template <typename Choice>
Choice choice(py::handle value, const char* name,
              std::optional<Choice> (*parse)(const std::string&, std::string&)) {
  std::string error;
  const std::optional<Choice> read = parse(nameText(value, name), error);
  if (!read) refuseValue(name, error);
  return *read;
}

// Threads that step one large torus in bands of rows: None for the CPUs
// this process may use. The run is the same for any count.
int threadCount(py::handle threads) {
  if (threads.is_none()) return availableCores();
  static const std::string range = "a whole number from 1 to " + std::to_string(maximumThreads);
  return static_cast<int>(wholeNumber(threads, "threads", 1, maximumThreads, range.c_str()));
}

std::unique_ptr<ModuleRun> makeRun(py::handle second, py::handle density, py::handle bias,
                                   py::handle size, py::handle fill, py::handle generator,
                                   py::handle start, py::handle threads) {
  RunSettings settings;
  settings.seed = lowWord(second, "second");
  auto given = py::reinterpret_steal<py::object>(PyNumber_Index(second.ptr()));
  settings.density = probability(density, "density");
  settings.bias = probability(bias, "bias");
  const TorusSize shape = torusSize(size);
  settings.rows = shape.rows;
  settings.cols = shape.cols;
  settings.fill = choice(fill, "fill", parseFill);
  settings.generator = choice(generator, "generator", parseGenerator);
  settings.start = choice(start, "start", parseOneStart);
  const int bands = threadCount(threads);
  // The fill of a large torus takes a while; other threads go on meanwhile.
  std::optional<ScanLattice> torus;
  {
    const py::gil_scoped_release release;
    torus.emplace(settings);
    torus->setThreads(bands);
  }
  return std::make_unique<ModuleRun>(std::move(given), settings, std::move(*torus));
}

py::array_t<std::uint8_t> latticeOf(ModuleRun& run) {
  py::array_t<std::uint8_t> sites({run.rows(), run.cols()});
  std::uint8_t* out = sites.mutable_data();
  const py::gil_scoped_release release;
  const std::lock_guard<std::mutex> lock(run.busy_);
  writeSiteBytes(run.torus_.occupancy(), out);
  return sites;
}

void advance(ModuleRun& run, py::handle stepsArgument, py::handle threads) {
  const std::int64_t steps =
      wholeNumber(stepsArgument, "steps", 0, mostSteps, "a whole number from 0");
  const std::optional<int> bands =
      threads.is_none() ? std::nullopt : std::optional<int>(threadCount(threads));
  bool stopped = false;
  {
    const py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(run.busy_);
    if (bands) run.torus_.setThreads(*bands);
    SignalPoll poll;
    for (std::int64_t t = 0; t < steps && !stopped; ++t) {
      stopped = poll.interrupted();
      if (!stopped) run.stepOnce();
    }
  }
  if (stopped) throw py::error_already_set();
}

// The arrays of a recording, refused before they are made when they could
// not fit in memory.
Recording recordingFor(const ModuleRun& run, std::int64_t steps, std::int64_t every) {
  const auto states = static_cast<std::uint64_t>(steps / every + 1);
  const std::uint64_t sites =
      static_cast<std::uint64_t>(run.rows()) * static_cast<std::uint64_t>(run.cols());
  // Each step's departures (2 x 4 int32) and net current (int64).
  constexpr std::uint64_t bytesPerStep = 2 * 4 * 4 + 8;
  const long double stateBytes = static_cast<long double>(states) * sites;
  const long double stepBytes = static_cast<long double>(steps) * bytesPerStep;
  const std::uint64_t memory = physicalMemoryBytes().value_or(0);
  if (memory != 0 && stateBytes + stepBytes > memory / 2) {
    const std::string half =
        ", more than half of this machine's " + gigabytes(static_cast<long double>(memory));
    if (stepBytes >= stateBytes) {
      throw py::value_error("steps: the counts of " + std::to_string(steps) + " steps (" +
                            std::to_string(bytesPerStep) + " bytes a step) take about " +
                            gigabytes(stepBytes) + half + " (record fewer steps at a time)");
    }
    throw py::value_error("steps: a recording of " + std::to_string(states) + " states of " +
                          std::to_string(sites) + " sites takes about " + gigabytes(stateBytes) +
                          half + " (record fewer states: a larger every=, or advance() first)");
  }
  Recording recording;
  recording.states = py::array_t<std::uint8_t>(
      {static_cast<py::ssize_t>(states), py::ssize_t{run.rows()}, py::ssize_t{run.cols()}});
  recording.departures =
      py::array_t<std::int32_t>({py::ssize_t{steps}, py::ssize_t{2}, py::ssize_t{4}});
  recording.current = py::array_t<std::int64_t>(static_cast<py::ssize_t>(steps));
  recording.every = every;
  return recording;
}

Recording record(ModuleRun& run, py::handle stepsArgument, py::handle everyArgument) {
  const std::int64_t steps =
      wholeNumber(stepsArgument, "steps", 0, mostSteps, "a whole number from 0");
  const std::int64_t every =
      wholeNumber(everyArgument, "every", 1, mostSteps, "a whole number from 1");
  Recording recording = recordingFor(run, steps, every);
  std::uint8_t* states = recording.states.mutable_data();
  std::int32_t* departures = recording.departures.mutable_data();
  std::int64_t* current = recording.current.mutable_data();
  const std::size_t stateBytes =
      static_cast<std::size_t>(run.rows()) * static_cast<std::size_t>(run.cols());
  bool stopped = false;
  {
    const py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(run.busy_);
    recording.firstStep = run.step_.load();
    writeSiteBytes(run.torus_.occupancy(), states);
    SignalPoll poll;
    for (std::int64_t t = 0; t < steps && !stopped; ++t) {
      stopped = poll.interrupted();
      if (stopped) break;
      run.stepOnce();
      const StepCounts& counts = run.torus_.departures().counts();
      for (int k = 0; k < 8; ++k) departures[8 * t + k] = counts.departures[k / 4][k % 4];
      current[t] = counts.netCurrent();
      if ((t + 1) % every == 0) {
        states += stateBytes;
        writeSiteBytes(run.torus_.occupancy(), states);
      }
    }
  }
  if (stopped) throw py::error_already_set();
  return recording;
}

std::string describe(const ModuleRun& run) {
  return "nelvar.Run(" + std::string(py::repr(run.second_)) +
         ", density=" + std::string(py::repr(py::float_(run.settings_.density))) +
         ", bias=" + std::string(py::repr(py::float_(run.settings_.bias))) + ", size=(" +
         std::to_string(run.rows()) + ", " + std::to_string(run.cols()) + "), fill='" +
         nameOf(run.settings_.fill) + "', generator='" + nameOf(run.settings_.generator) +
         "', start='" + nameOf(run.settings_.start) + "'), step " +
         std::to_string(run.step_.load());
}

}  // namespace

// One declaration of the class, its methods and their docstrings, in the order
// help() lists them: long, as a table is, not as logic.
void bindRun(py::module_& module) {
  py::class_<Recording>(module, "Recording",
                        "The states and step counts of Run.record(steps, every).")
      .def_readonly("states", &Recording::states,
                    "uint8 (steps // every + 1, rows, cols): the state before the first step, "
                    "then after every `every` steps; 0 empty, 1 A, 2 B")
      .def_readonly("departures", &Recording::departures,
                    "int32 (steps, 2, 4): each step's departures of species A, B by "
                    "direction N, E, S, O, as the report's step lines")
      .def_readonly("current", &Recording::current,
                    "int64 (steps,): each step's net current, the report's TOT")
      .def_readonly("first_step", &Recording::firstStep, "the run's step before the recording")
      .def_readonly("every", &Recording::every, "steps between two recorded states")
      .def("__repr__", [](const Recording& r) {
        return "nelvar.Recording(" + std::to_string(r.current.shape(0)) + " steps from step " +
               std::to_string(r.firstStep) + ", every " + std::to_string(r.every) + ")";
      });

  py::class_<ModuleRun>(module, "Run",
                        "One run of the lattice gas, seeded with a clock second as nelvar "
                        "seeds itself.\n\n"
                        "Run(second, density=0.5, bias=0.9, size=(30, 30)) is the run that "
                        "nelvar-scan computes for these parameters, and at the defaults the "
                        "run that nelvar reports at that second. `fill`, `generator` and `start` "
                        "('random', or 'jam': one band across the drive) are the scan's choices. "
                        "`second` is any whole number, "
                        "reduced to 32 bits for the seed; `size` is (rows, cols), N or 'RxC'. "
                        "`threads` step a large torus in bands of rows (default: the CPUs this "
                        "process may use); the run is the same for any count.")
      .def(py::init(&makeRun), py::arg("second"), py::arg("density") = 0.5, py::arg("bias") = 0.9,
           py::arg("size") = py::make_tuple(30, 30), py::arg("fill") = "bernoulli",
           py::arg("generator") = "lcg", py::arg("start") = "random",
           py::arg("threads") = py::none())
      .def_property_readonly("lattice", &latticeOf,
                             "The lattice now: a new uint8 array (rows, cols), 0 empty, 1 A, 2 "
                             "B. Row i + 1 is direction N, column j + 1 is E.")
      .def_property_readonly(
          "step", [](const ModuleRun& run) { return run.step_.load(); }, "Steps done so far.")
      .def_property_readonly(
          "particles", [](const ModuleRun& run) { return py::make_tuple(run.a_, run.b_); },
          "(A, B): the particles of each species, which never change.")
      .def_property_readonly(
          "shape", [](const ModuleRun& run) { return py::make_tuple(run.rows(), run.cols()); },
          "(rows, cols)")
      .def_property_readonly(
          "second", [](const ModuleRun& run) { return run.second_; }, "The clock second given.")
      .def_property_readonly(
          "density", [](const ModuleRun& run) { return run.settings_.density; },
          "The filling density.")
      .def_property_readonly(
          "bias", [](const ModuleRun& run) { return run.settings_.bias; },
          "The probability of a favoured direction.")
      .def_property_readonly(
          "fill", [](const ModuleRun& run) { return nameOf(run.settings_.fill); }, fillHelp)
      .def_property_readonly(
          "generator", [](const ModuleRun& run) { return nameOf(run.settings_.generator); },
          generatorHelp)
      .def_property_readonly(
          "start", [](const ModuleRun& run) { return nameOf(run.settings_.start); }, startHelp)
      .def("advance", &advance, py::arg("steps"), py::arg("threads") = py::none(),
           "Steps the run `steps` times without the GIL, on `threads` threads from now on "
           "when given. Ctrl-C stops it between two steps with KeyboardInterrupt, the steps "
           "done so far kept.")
      .def("record", &record, py::arg("steps"), py::arg("every") = 1,
           "Steps the run `steps` times and returns a Recording: the states every `every` "
           "steps (the first before the first step), and every step's departures and net "
           "current.")
      .def("__repr__", &describe);
}
