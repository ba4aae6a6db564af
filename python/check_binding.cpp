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
using namespace pybind11::literals;

namespace {

struct CheckResult {
  std::vector<std::uint32_t> seconds;  // the clock seconds that give every line
  bool ok = false;
  std::string message;
  std::string kind;  // "dense" or "sparse" when ok
};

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
    const py::gil_scoped_release release;
    const std::optional<Report> report = readReport(escapedText(name), text, error);
    if (report) {
      const Verdict verdict = checkReport(*report, static_cast<unsigned>(usableCores()));
      result.message = verdict.message;
      if (verdict.run) {
        result.ok = true;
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
  py::class_<CheckResult>(module, "Check", "What nelvar.check found in a report.")
      .def_readonly("seconds", &CheckResult::seconds,
                    "The clock seconds whose run gives every line (two, S and S + 2**31), or "
                    "an empty list")
      .def_readonly("ok", &CheckResult::ok, "Whether every line matches a run of nelvar")
      .def_readonly("message", &CheckResult::message,
                    "nelvar-view --check's line: the run found, or the first line that differs")
      .def_readonly("kind", &CheckResult::kind, "'dense' or 'sparse' when ok, else ''")
      .def("__bool__", [](const CheckResult& r) { return r.ok; })
      .def("__repr__", [](const CheckResult& r) {
        return "nelvar.Check(ok=" + std::string(r.ok ? "True" : "False") +
               ", message=" + std::string(py::repr(py::str(r.message))) + ")";
      });
  module.def("check", &check, "report"_a, "name"_a = "report",
             "Replays a saved nelvar report (its text, str or bytes) and returns a Check: "
             "the clock seconds of the run that gives every line, whether it matches, and "
             "nelvar-view --check's message, which starts with `name`. A text that is not a "
             "report as nelvar writes it raises ValueError with the reader's message.");
}
