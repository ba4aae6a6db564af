// nelvar.scan: the command line nelvar-scan would be given, read by its own
// parser and run by its own runner, the runs table kept in memory and
// returned as its text. Messages, checks and columns are the program's, and
// columns added to the table come along.
#include <atomic>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "python/arguments.h"
#include "python/bindings.h"
#include "python/interruption.h"
#include "python/python_fields.h"
#include "python/table_columns.h"
#include "scan/committor.h"
#include "scan/passages_table.h"
#include "scan/run_doubts.h"
#include "scan/runs_table.h"
#include "scan/scan_options.h"
#include "scan/scan_program.h"
#include "scan/scan_runner.h"
#include "scan/tables.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// The keyword's value as the option's text, as the command line would give it.
std::string optionText(const Field& field, py::handle value) {
  switch (field.kind) {
    case FieldKind::probabilities:
      return probabilityListText(value, field.keyword);
    case FieldKind::sizes:
      return sizeText(value, field.keyword, true);
    case FieldKind::wholeList:
      return wholeListText(value, field.keyword);
    case FieldKind::name:
      return nameText(value, field.keyword);
    case FieldKind::names:
      return nameListText(value, field.keyword);
    case FieldKind::share:
      return shareText(value, field.keyword);
    case FieldKind::whole:
    case FieldKind::flag:
    case FieldKind::file:
    case FieldKind::text:
      break;
  }
  return wholeNumberText(value, field.keyword);
}

// In the hint that closes a message, "(--threads 3 --sample-every 0 fits)",
// each option as the keyword it stands for: "(threads=3 sample_every=0 fits)".
std::string hintInKeywords(std::string hint, const std::vector<PythonKeyword>& keywords) {
  for (const PythonKeyword& keyword : keywords) {
    const std::string option = keyword.field->name;
    for (std::size_t at = hint.find(option); at != std::string::npos;
         at = hint.find(option, at + 1)) {
      const std::size_t end = at + option.size();
      if (end < hint.size() && hint[end] != ' ' && hint[end] != ')') continue;
      const bool valued = end + 1 < hint.size() && hint[end] == ' ' &&
                          std::isdigit(static_cast<unsigned char>(hint[end + 1])) != 0;
      hint.replace(at, option.size() + (valued ? 1 : 0),
                   std::string(keyword.field->keyword) + (valued ? "=" : ""));
    }
  }
  return hint;
}

// The parser's message, naming the keyword where it names an option.
std::string inKeywords(std::string message, const std::vector<PythonKeyword>& keywords) {
  const std::size_t hint = message.rfind(" (");
  if (hint != std::string::npos && message.back() == ')')
    message = message.substr(0, hint) + hintInKeywords(message.substr(hint), keywords);
  for (const PythonKeyword& keyword : keywords) {
    const std::string option = keyword.field->name;
    const bool named = message.compare(0, option.size(), option) == 0 &&
                       (message[option.size()] == ':' || message[option.size()] == ' ');
    if (named) return keyword.field->keyword + message.substr(option.size());
  }
  return message;
}

// `values` by keyword, None for the program's default.
ScanOptions optionsOf(const py::dict& values, const std::vector<PythonKeyword>& keywords) {
  std::vector<std::string> arguments = {"nelvar-scan", "--quiet"};
  for (const PythonKeyword& keyword : keywords) {
    const py::handle value = values[keyword.field->keyword];
    if (value.is_none()) continue;
    if (keyword.field->kind == FieldKind::flag) {
      // A flag's keyword is True or False, the option given or not.
      if (!PyBool_Check(value.ptr())) {
        throw py::type_error(std::string(keyword.field->keyword) + ": expected a bool, not " +
                             Py_TYPE(value.ptr())->tp_name);
      }
      if (value.ptr() == Py_True) arguments.emplace_back(keyword.field->name);
      continue;
    }
    // One argument with '=', so that a value starting with '-' stays a value.
    arguments.push_back(std::string(keyword.field->name) + "=" + optionText(*keyword.field, value));
  }
  ScanOptions options;
  std::string text;
  if (parseScanOptions(arguments, options, text) != ParseOutcome::run) {
    throw py::value_error(inKeywords(text, keywords));
  }
  return options;
}

// Calls Python's `progress(done, total)` now and then, and once at the end:
// a tqdm bar or a line of text, as the package's layer chooses.
class ProgressCalls {
 public:
  ProgressCalls(py::object progress, std::uint64_t total)
      : progress_(std::move(progress)), total_(total) {}

  // False once the call raised: the scan then stops, and the error goes on.
  bool update(std::uint64_t done, bool last = false) {
    if (progress_.is_none() || failed_) return !failed_;
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - shown_ < period) return true;
    shown_ = now;
    const py::gil_scoped_acquire acquire;
    try {
      progress_(done, total_);
    } catch (py::error_already_set& error) {
      error_.emplace(std::move(error));
      failed_ = true;
    }
    return !failed_;
  }
  void rethrow() {
    if (error_) throw std::move(*error_);
  }

 private:
  static constexpr std::chrono::milliseconds period{200};
  py::object progress_;
  std::uint64_t total_ = 0;
  std::chrono::steady_clock::time_point shown_{};
  bool failed_ = false;
  std::optional<py::error_already_set> error_;
};

// The runs table's text, the onset times as the program read them, the
// picture's caption and, with passage sizes, the passages table's text
// (else empty). `values` holds every keyword of scanKeywords().
std::tuple<std::string, std::vector<std::int64_t>, std::string, std::string> scan(
    const py::dict& values, const py::object& progress, const py::object& warn) {
  const ScanOptions options = optionsOf(values, scanKeywords());
  // What the program notes on standard error: a value given twice, or the
  // densities of a ramp put in its order (the one note that names --ramp).
  for (const std::string& note : options.notes) {
    warn(inKeywords(note, scanKeywords()),
         note.rfind("--ramp ", 0) == 0 ? "RampOrderWarning" : "RepeatedValueWarning");
  }
  const ScanJob job = scanJobOf(options);
  std::string table = runsTableHeader();
  std::string passages = options.choices.passageSizes.empty() ? "" : passagesTableHeader();
  // The runs to doubt, read from their lines as the program reads them.
  RunDoubts doubts;
  RunsTableReader reader;
  reader.readHeader(runsTableHeader());
  RunRecord record;
  ScanEnd end = ScanEnd::finished;
  ProgressCalls calls(progress, job.runs.size());
  {
    const py::gil_scoped_release release;
    std::atomic<bool> interrupt{false};
    SignalPoll poll;
    end = runScan(
        job,
        [&](FinishedRun& run) {
          table += run.tableRow;
          passages += run.passagesRows;
          if (reader.readRow(run.tableRow, record))
            doubts.add(record, job.plan.pointOfRun(run.result.run));
          return true;
        },
        [&](std::uint64_t done) {
          if (!calls.update(done) || poll.interrupted()) interrupt.store(true);
        },
        interrupt);
    if (end == ScanEnd::finished) calls.update(job.runs.size(), true);
  }
  calls.rethrow();
  if (end == ScanEnd::interrupted) throw py::error_already_set();
  // The program's closing note, a warning of its own category for each kind.
  for (const RunDoubts::Doubt& doubt : doubts.doubts())
    warn(doubt.advice.empty() ? doubt.text : doubt.text + ": " + doubt.advice, doubt.kind);
  return {table, options.onsetTimes, scanCaption(options, job), passages};
}

// The committor's table as the program writes it; its note on undecided runs
// through `warn`. `values` holds every keyword of committorKeywords().
std::string committor(const py::dict& values, const py::object& progress, const py::object& warn) {
  const ScanOptions options = optionsOf(values, committorKeywords());
  for (const std::string& note : options.notes)
    warn(inKeywords(note, committorKeywords()), "RepeatedValueWarning");
  const ScanJob job = scanJobOf(options);
  const CommittorRule& rule = *options.committor;
  std::optional<std::vector<CommittorLine>> lines;
  ProgressCalls calls(progress, job.plan.runCount());
  {
    const py::gil_scoped_release release;
    std::atomic<bool> interrupt{false};
    SignalPoll poll;
    lines = runCommittor(
        job.plan, job.choices, rule, options.threads,
        [&](std::uint64_t done) {
          if (!calls.update(done) || poll.interrupted()) interrupt.store(true);
        },
        interrupt);
    if (lines) calls.update(job.plan.runCount(), true);
  }
  calls.rethrow();
  if (!lines) throw py::error_already_set();
  const std::string undecided = committorUndecidedNote(*lines, rule);
  if (!undecided.empty()) warn(undecided, "CommittorUndecidedWarning");
  return committorTable(*lines, job.choices, rule);
}

}  // namespace

void bindScan(py::module_& module) {
  module.def("scan", &scan);
  module.def("committor", &committor);
  module.def("table", &tableObject);
}
