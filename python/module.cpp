// The Python module nelvar: any run's lattices and step counts as NumPy
// arrays, a scan as a table, and the check of a saved report.
#include <string>

#include "io/version.h"
#include "model/plane_engines.h"
#include "python/bindings.h"

PYBIND11_MODULE(nelvar, module) {
  module.doc() =
      "The nelvar two-species driven lattice gas, from Python.\n\n"
      "Run(second, density=0.5, bias=0.9, size=(30, 30)): one run, stepped by\n"
      "advance() and record(), with its lattice as a uint8 array (0 empty, 1 A, 2 B).\n"
      "scan(...): many runs, the runs table of nelvar-scan as a DataFrame.\n"
      "check(report_text): the replay of a saved report, as nelvar-view --check.\n\n"
      "Runs are exactly those of nelvar-scan for the same parameters and, at\n"
      "the defaults, the run nelvar reports at that clock second.";
  module.attr("__version__") = nelvarVersion();
  // NELVAR_ENGINE chooses the engine as for the tools; a wrong name stops the import.
  std::string engineError;
  if (!usePlaneEngineOfEnvironment(engineError)) throw pybind11::import_error(engineError);
  bindRun(module);
  bindScan(module);
  bindCheck(module);
}
