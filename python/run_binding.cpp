// nelvar.Run: one run of the scan's engine, stepped from Python, its states
// and step counts as NumPy arrays filled without a Python call per step.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "io/run_options.h"
#include "io/system.h"
#include "io/text.h"
#include "io/value_lists.h"
#include "model/run_definition.h"
#include "model/run_settings.h"
#include "model/step_counts.h"
#include "python/arguments.h"
#include "python/bindings.h"
#include "python/interruption.h"
#include "python/lattice_bytes.h"
#include "python/module_run.h"
#include "scan/memory_estimate.h"
#include "scan/scan_lattice.h"
#include "scan/scan_options.h"

namespace py = pybind11;

namespace {

// Steps are counted in std::int64_t throughout, so this is the largest count an argument can ask
// for.
constexpr std::int64_t mostSteps = std::numeric_limits<std::int64_t>::max();

// The Python value goes through the text of an option, so the same parser decides what is a
// probability here and on the command line.
double probability(py::handle value, const char* name) {
  std::string error;
  const std::optional<double> read = parseOneProbability(probabilityListText(value, name), error);
  // The dereference below relies on refuseValue throwing.
  if (!read) refuseValue(name, error);
  return *read;
}

// Refuses what cannot fit, with the scan's limits and messages.
TorusSize torusSize(py::handle value) {
  std::string error;
  const std::optional<TorusSize> size =
      parseOneSize(sizeText(value, "size", false), maximumSites, error);
  if (!size) refuseValue("size", error);
  // Where the machine's memory is unknown this is 0, and the size is not checked against it.
  const std::uint64_t memory = physicalMemoryBytes().value_or(0);
  if (memory != 0 && MemoryEstimate::perRun(*size, false, 0, false) > memory / 2) {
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
  // None is resolved here for a new run; advance() handles None itself and does not come here with
  // it.
  if (threads.is_none()) return availableCores();
  static const std::string range = "a whole number from 1 to " + std::to_string(maximumThreads);
  return static_cast<int>(wholeNumber(threads, "threads", 1, maximumThreads, range.c_str()));
}

// `values` holds every keyword of runKeywords().
std::unique_ptr<ModuleRun> makeRun(const py::dict& values) {
  const auto value = [&values](const char* keyword) -> py::handle { return values[keyword]; };
  const py::handle second = value("second");
  const std::uint32_t seed = lowWord(second, "second");
  auto given = py::reinterpret_steal<py::object>(PyNumber_Index(second.ptr()));
  RunDefinition definition;
  definition.density = probability(value("density"), "density");
  definition.bias = probability(value("bias"), "bias");
  const TorusSize shape = torusSize(value("size"));
  definition.rows = shape.rows;
  definition.cols = shape.cols;
  definition.fill = choice(value("fill"), "fill", parseFill);
  definition.generator = choice(value("generator"), "generator", parseGenerator);
  definition.start = choice(value("start"), "start", parseOneStart);
  std::string misfit;
  if (!startFits(definition.start, shape, definition.density, misfit)) refuseValue("start", misfit);
  RunSettings settings = definition.settings();
  settings.seed = seed;  // any whole number's low 32 bits, beyond the tools' bounds
  const int bands = threadCount(value("threads"));
  // The fill of a large torus takes a while; other threads go on meanwhile.
  std::optional<ScanLattice> torus;
  {
    const py::gil_scoped_release release;
    torus.emplace(settings);
    torus->setThreads(bands);
  }
  return std::make_unique<ModuleRun>(std::move(given), settings, std::move(*torus));
}

// Makes a new array at each read, so a later step does not change one already returned. The array
// is allocated before the GIL is released.
py::array_t<std::uint8_t> latticeOf(ModuleRun& run) {
  py::array_t<std::uint8_t> sites({run.rows(), run.cols()});
  std::uint8_t* out = sites.mutable_data();
  const py::gil_scoped_release release;
  // Locked after the GIL is released, and unlocked before it is taken back. A stepping thread
  // holds `busy_` while SignalPoll takes the GIL; waiting here with the GIL held would leave both
  // threads stuck.
  const std::lock_guard<std::mutex> lock(run.busy_);
  writeSiteBytes(run.torus_.occupancy(), out);
  // The GIL is still released here, but the array is moved or built in place, so no reference
  // count changes.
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
    // As many steps between two looks for a signal (and at the step count
    // that other threads read) as the run takes at each of its threads'
    // hand-offs: one, but with the counter generator in bands.
    const std::int64_t atOnce = run.torus_.stepsAtOnce();
    for (std::int64_t t = 0; t < steps && !stopped; t += atOnce) {
      stopped = poll.interrupted();
      if (!stopped) run.advance(std::min(atOnce, steps - t));
    }
  }
  if (stopped) throw py::error_already_set();
}

// The arrays of a recording, refused before they are made when they could
// not fit in memory.
Recording recordingFor(const ModuleRun& run, std::int64_t steps, std::int64_t every) {
  // The starting state and one after every `every` steps: 10 steps with every = 4 give 3 states,
  // at 0, 4 and 8.
  const auto states = static_cast<std::uint64_t>(steps / every + 1);
  const std::uint64_t sites =
      static_cast<std::uint64_t>(run.rows()) * static_cast<std::uint64_t>(run.cols());
  // Each step's departures (2 x 4 int32) and net current (int64).
  constexpr std::uint64_t bytesPerStep = 2 * 4 * 4 + 8;
  // In floating point, since the products can pass 64 bits: 10^18 steps at 40 bytes each are 4 x
  // 10^19 bytes, more than the 1.8 x 10^19 a std::uint64_t holds.
  const long double stateBytes = static_cast<long double>(states) * sites;
  const long double stepBytes = static_cast<long double>(steps) * bytesPerStep;
  const std::uint64_t memory = physicalMemoryBytes().value_or(0);
  if (memory != 0 && stateBytes + stepBytes > memory / 2) {
    const std::string half =
        ", more than half of this machine's " + gigabytes(static_cast<long double>(memory));
    // Blames the larger part, since the remedies differ: a larger `every` saves states but no
    // counts. For 64 x 64 sites a state takes 4096 bytes, so in a long recording states outweigh
    // the 40 bytes a step at every = 1, and the counts do at every = 200.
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
  // These arrays start with undefined contents; record() fills them to the end or throws them
  // away.
  recording.states = py::array_t<std::uint8_t>(
      {static_cast<py::ssize_t>(states), py::ssize_t{run.rows()}, py::ssize_t{run.cols()}});
  recording.departures =
      py::array_t<std::int32_t>({py::ssize_t{steps}, py::ssize_t{2}, py::ssize_t{4}});
  recording.current = py::array_t<std::int64_t>(static_cast<py::ssize_t>(steps));
  recording.every = every;
  // Copying a Python object changes its reference count, so this function runs with the GIL held.
  // `firstStep` is left for record(), which reads it under the lock.
  recording.second = run.second_;
  recording.settings = run.settings_;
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
    // As advance(), the steps the run takes at a hand-off between two looks,
    // up to the next state kept.
    const std::int64_t atOnce = run.torus_.stepsAtOnce();
    std::vector<StepCounts> eachStep(static_cast<std::size_t>(atOnce));
    for (std::int64_t t = 0; t < steps && !stopped;) {
      stopped = poll.interrupted();
      if (stopped) break;
      const std::int64_t taken = std::min({atOnce, steps - t, every - t % every});
      run.advance(taken, eachStep.data());
      for (std::int64_t s = 0; s < taken; ++s, ++t) {
        const StepCounts& counts = eachStep[static_cast<std::size_t>(s)];
        for (int k = 0; k < 8; ++k) departures[8 * t + k] = counts.departures[k / 4][k % 4];
        current[t] = counts.netCurrent();
      }
      if (t % every == 0) {
        states += stateBytes;
        writeSiteBytes(run.torus_.occupancy(), states);
      }
    }
  }
  if (stopped) throw py::error_already_set();
  return recording;
}

}  // namespace

// The classes and their methods, every argument positional: the package's
// Python layer owns the signatures, the defaults and the docstrings.
void bindRun(py::module_& module) {
  // Has no constructor, so Python gets recordings from record() alone. The run's second and
  // settings travel along unexposed, for the pictures.
  py::class_<Recording>(module, "Recording")
      .def_readonly("states", &Recording::states)
      .def_readonly("departures", &Recording::departures)
      .def_readonly("current", &Recording::current)
      .def_readonly("first_step", &Recording::firstStep)
      .def_readonly("every", &Recording::every);

  // `step` reads an atomic without the lock, so a thread can follow a run that another is
  // stepping, while `lattice` waits for the call in progress to end. The other properties are
  // fixed when the run is made.
  py::class_<ModuleRun>(module, "Run")
      .def(py::init(&makeRun))
      .def_property_readonly("lattice", &latticeOf)
      .def_property_readonly("step", [](const ModuleRun& run) { return run.step_.load(); })
      .def_property_readonly("particles",
                             [](const ModuleRun& run) { return py::make_tuple(run.a_, run.b_); })
      .def_property_readonly(
          "shape", [](const ModuleRun& run) { return py::make_tuple(run.rows(), run.cols()); })
      .def_property_readonly("second", [](const ModuleRun& run) { return run.second_; })
      .def_property_readonly("density", [](const ModuleRun& run) { return run.settings_.density; })
      .def_property_readonly("bias", [](const ModuleRun& run) { return run.settings_.bias; })
      .def_property_readonly("fill",
                             [](const ModuleRun& run) { return nameOf(run.settings_.fill); })
      .def_property_readonly("generator",
                             [](const ModuleRun& run) { return nameOf(run.settings_.generator); })
      .def_property_readonly("start",
                             [](const ModuleRun& run) { return nameOf(run.settings_.start); })
      .def("advance", &advance)
      .def("record", &record);
}
