// The pictures of a run and of a recording, drawn by nelvar-view's own
// writers: a PNG of one state, and the GIF and page of a recording.
#include <mutex>
#include <string>

#include <pybind11/pybind11.h>

#include "io/output_file.h"
#include "model/state_measures.h"
#include "python/arguments.h"
#include "python/bindings.h"
#include "python/lattice_bytes.h"
#include "python/module_run.h"
#include "scan/scan_picture.h"
#include "view/animation.h"
#include "view/recorded_run.h"
#include "view/run_page.h"
#include "view/still_picture.h"

namespace py = pybind11;

namespace {

// Shared by the pictures of a run and of a recording. `site` is the side in pixels of one site's
// square, so the picture has rows x cols x site x site pixels.
py::bytes pngOf(const PackedState& state, int rows, int cols, py::handle siteArgument) {
  const auto site =
      static_cast<int>(wholeNumber(siteArgument, "site", 1, 64, "a whole number from 1 to 64"));
  // Widened before the first product: 1000 x 1000 sites at 64 pixels make 4,096,000,000, past the
  // range of a 32-bit int.
  if (std::int64_t{rows} * cols * site * site > stillPicturePixels) {
    refuseValue("site", "a PNG has at most " + std::to_string(stillPicturePixels) + " pixels");
  }
  std::string png, error;
  bool encoded = false;
  {
    const py::gil_scoped_release release;
    encoded = stillPictureBytes(state, rows, cols, site, png, error);
  }
  if (!encoded) throw std::runtime_error(error);
  return py::bytes(png);
}

// Copies the state under the lock and draws it after letting go, so another thread can step the
// run while the PNG is encoded.
py::bytes runPng(ModuleRun& run, py::handle site) {
  PackedState state;
  {
    const py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(run.busy_);
    state = packedStateOf(run.torus_.occupancy());
  }
  return pngOf(state, run.rows(), run.cols(), site);
}

// The axes of `states` are state, row and column.
int rowsOf(const Recording& r) { return static_cast<int>(r.states.shape(1)); }
int colsOf(const Recording& r) { return static_cast<int>(r.states.shape(2)); }

py::bytes recordingPng(const Recording& recording, py::handle indexArgument, py::handle site) {
  const std::int64_t count = recording.states.shape(0);
  // Negative indices count from the end, as in Python: with 5 states, -1 becomes 4 and -6 is
  // refused. A recording holds at least the state it began with, so the range is never empty.
  std::int64_t index =
      wholeNumber(indexArgument, "index", -count, count - 1, "the index of a recorded state");
  if (index < 0) index += count;
  const std::int64_t sites = std::int64_t{rowsOf(recording)} * colsOf(recording);
  // The states lie one after another, a byte a site: for 4 x 6 sites, state 2 begins at byte 48.
  const PackedState state = packedStateOf(recording.states.data() + index * sites, sites);
  return pngOf(state, rowsOf(recording), colsOf(recording), site);
}

// The recording as nelvar-view keeps a run from its parameters: a state
// every `every` steps, each with the net current since the one before and
// its order parameter.
RecordedRun recordedRunOf(const Recording& recording) {
  RecordedRun run;
  const std::int64_t steps = recording.current.shape(0);
  // The cast reads a Python object, so it has to come before the GIL is released below.
  run.request.second = py::cast<std::int64_t>(recording.second);
  run.request.settings = recording.settings;
  // Steps count from the start of the run, not of the recording: 10 steps recorded from step 100
  // end at 110.
  run.request.steps = recording.firstStep + steps;
  run.request.every = recording.every;
  const int rows = rowsOf(recording);
  const int cols = colsOf(recording);
  const std::int64_t sites = std::int64_t{rows} * cols;
  const std::uint8_t* states = recording.states.data();
  const std::int64_t* current = recording.current.data();
  const py::gil_scoped_release release;
  // Counted in the first state alone; the totals stand for the whole recording.
  for (std::int64_t k = 0; k < sites; ++k) {
    run.particlesA += states[k] == siteA;
    run.particlesB += states[k] == siteB;
  }
  // `since` carries on from one state to the next, so no step is summed twice. With every = 3 and
  // 7 steps, the states at 0, 3 and 6 get 0, then the sum of currents 0 to 2, then of 3 to 5;
  // current 6 belongs to no state.
  std::int64_t since = 0;
  for (std::int64_t k = 0; k < recording.states.shape(0); ++k) {
    const std::uint8_t* state = states + k * sites;
    std::int64_t sum = 0;
    for (; since < k * recording.every; ++since) sum += current[since];
    run.stateSteps.push_back(recording.firstStep + k * recording.every);
    run.states.push_back(packedStateOf(state, sites));
    run.currents.push_back(sum);
    keepMeasuresOf(occupancyOf(state, rows, cols), run);
  }
  return run;
}

// Writes `path` whole or not at all, as nelvar-view writes its outputs.
void writeOutput(const std::string& path, const RecordedRun& run, bool gif) {
  OutputFile out(path);
  std::string error;
  bool written = out.ok();
  CommitNotes notes;
  if (written) {
    const py::gil_scoped_release release;
    written = gif ? writeRunAnimation(run, out, error) : out.write(renderRunPage(run));
    written = written && out.commit();
  }
  // What the commit did to one that a killed process left there.
  for (const std::string& line : notes.take()) py::module_::import("nelvar").attr("_warn")(line);
  if (!written) throw std::runtime_error(error.empty() ? out.error() : error);
}

void recordingGif(const Recording& recording, const std::string& path) {
  // Checked before the recording is converted and the output opened, so a build without GIF
  // support fails at once.
  if (!animationAvailable) throw std::runtime_error("this build has no GIF support (no giflib)");
  writeOutput(path, recordedRunOf(recording), true);
}

void recordingPage(const Recording& recording, const std::string& path) {
  writeOutput(path, recordedRunOf(recording), false);
}

}  // namespace

void bindPictures(py::module_& module) {
  py::reinterpret_borrow<py::class_<ModuleRun>>(module.attr("Run")).def("png", &runPng);
  py::reinterpret_borrow<py::class_<Recording>>(module.attr("Recording"))
      .def("png", &recordingPng)
      .def("gif", &recordingGif)
      .def("page", &recordingPage);
  // The scan picture's colour of a size, at its rank t in [0, 1] among the sizes.
  module.def("size_colour", &scanSizeColour);
}
