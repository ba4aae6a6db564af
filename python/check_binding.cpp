// nelvar.check: a saved report replayed with the model, as nelvar-view
// --check does it.
#include <optional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "io/system.h"
#include "io/text.h"
#include "python/bindings.h"
#include "view/replay.h"
#include "view/report_reader.h"

namespace py = pybind11;

namespace {

// A replay that finds no run is a result, not an exception: `ok` stays false, `message` says what
// came of it, and `seconds` and `kind` stay empty.
struct CheckResult {
  std::vector<std::uint32_t> seconds;  // the clock seconds that give every line
  bool ok = false;
  std::string message;
  std::string kind;  // "dense" or "sparse" when ok
};

// Turns the argument into a C++ string first, so that the reading and the replay can go on without
// the GIL. A report that cannot be read raises ValueError.
CheckResult check(py::handle reportArgument, const std::string& name) {
  std::string text;
  if (PyBytes_Check(reportArgument.ptr())) {
    text = py::cast<std::string>(py::reinterpret_borrow<py::bytes>(reportArgument));
  } else if (PyUnicode_Check(reportArgument.ptr())) {
    text = py::cast<std::string>(reportArgument);
  } else {
    throw py::type_error(std::string("report: expected the report's text as str or bytes, not ") +
                         Py_TYPE(reportArgument.ptr())->tp_name);
  }
  CheckResult result;
  std::string error;
  {
    // Nothing in this block touches a Python object: `text` and `name` are C++ strings, and the
    // outcome is kept in `result` and `error` until the GIL is back.
    const py::gil_scoped_release release;
    const std::optional<Report> report = readReport(escapedText(name), text, error);
    if (report) {
      const Verdict verdict = checkReport(*report, static_cast<unsigned>(usableCores()));
      result.message = verdict.message;
      if (verdict.run) {
        result.ok = true;
        // Two entries whenever `ok` is true, the first second before the second one.
        result.seconds = {verdict.run->firstSecond(), verdict.run->secondSecond()};
        result.kind = verdict.run->kind();
      }
    }
  }
  if (!error.empty()) throw py::value_error(error);
  return result;
}

}  // namespace

void bindCheck(py::module_& module) {
  py::class_<CheckResult>(module, "Check")
      .def_readonly("seconds", &CheckResult::seconds)
      .def_readonly("ok", &CheckResult::ok)
      .def_readonly("message", &CheckResult::message)
      .def_readonly("kind", &CheckResult::kind);
  module.def("check", &check);
}
