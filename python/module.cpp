// The compiled part of the Python package nelvar: the engine, the scan, the
// statistics and the pictures, called by the package's Python layer
// (nelvar/__init__.py), which owns the signatures and the docstrings.
#include <pybind11/stl.h>

#include <string>

#include "io/program_options.h"
#include "io/version.h"
#include "model/plane_engines.h"
#include "python/bindings.h"

PYBIND11_MODULE(_nelvar, module) {
  module.attr("__version__") = nelvarVersion();
  // NELVAR_ENGINE chooses the engine as for the tools; a wrong name stops the import.
  std::string engineError;
  if (!usePlaneEngineOfEnvironment(engineError)) throw pybind11::import_error(engineError);
  module.def("closest_name", &closestName);
  bindRun(module);
  bindPictures(module);
  bindScan(module);
  bindStatistics(module);
  bindCheck(module);
  bindFfs(module);
  bindFields(module);
}
