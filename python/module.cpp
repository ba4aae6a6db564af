// The compiled part of the Python package nelvar: the engine, the scan, the
// statistics and the pictures, called by the package's Python layer
// (nelvar/__init__.py), which owns the signatures and the docstrings.
#include <pybind11/stl.h>

#include "io/program_options.h"
#include "io/version.h"
#include "python/bindings.h"

PYBIND11_MODULE(_nelvar, module) {
  module.attr("__version__") = nelvarVersion();
  module.def("closest_name", &closestName);
  bindRun(module);
  bindPictures(module);
  bindScan(module);
  bindStatistics(module);
  bindCheck(module);
}
