// nelvar.scan: the command line nelvar-scan would be given, read by its own
// parser and run by its own runner, the runs table kept in memory and
// returned as its text. Messages, checks and columns are the program's, and
// columns added to the table come along.
#include <array>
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
#include "python/table_columns.h"
#include "scan/run_doubts.h"
#include "scan/runs_table.h"
#include "scan/scan_options.h"
#include "scan/scan_program.h"
#include "scan/scan_runner.h"
#include "scan/tables.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

enum class Kind { probabilities, sizes, whole, wholeList, name, names, share };

// Each keyword and the option it stands for.
struct Keyword {
  const char* name;
  const char* option;
  Kind kind;
};

constexpr std::array<Keyword, 16> keywords = {{
    {"density", "--density", Kind::probabilities},
    {"bias", "--bias", Kind::probabilities},
    {"size", "--size", Kind::sizes},
    {"steps", "--steps", Kind::whole},
    {"warmup", "--warmup", Kind::wholeList},
    {"measure", "--measure", Kind::wholeList},
    {"sample_every", "--sample-every", Kind::whole},
    {"fill", "--fill", Kind::name},
    {"generator", "--generator", Kind::name},
    {"start", "--start", Kind::names},
    {"ramp", "--ramp", Kind::name},
    {"runs", "--runs", Kind::whole},
    {"first_second", "--first-second", Kind::whole},
    {"threads", "--threads", Kind::whole},
    {"shard", "--shard", Kind::share},
    {"onset_times", "--onset-times", Kind::wholeList},
}};

std::string optionText(const Keyword& keyword, py::handle value) {
  switch (keyword.kind) {
    case Kind::probabilities:
      return probabilityListText(value, keyword.name);
    case Kind::sizes:
      return sizeText(value, keyword.name, true);
    case Kind::whole:
      return wholeNumberText(value, keyword.name);
    case Kind::wholeList:
      return wholeListText(value, keyword.name);
    case Kind::name:
      return nameText(value, keyword.name);
    case Kind::names:
      return nameListText(value, keyword.name);
    case Kind::share:
      return shareText(value, keyword.name);
  }
  return {};
}

// In the hint that closes a message, "(--threads 3 --sample-every 0 fits)",
// each option as the keyword it stands for: "(threads=3 sample_every=0 fits)".
std::string hintInKeywords(std::string hint) {
  for (const Keyword& keyword : keywords) {
    const std::string option = keyword.option;
    for (std::size_t at = hint.find(option); at != std::string::npos;
         at = hint.find(option, at + 1)) {
      const std::size_t end = at + option.size();
      if (end < hint.size() && hint[end] != ' ' && hint[end] != ')') continue;
      const bool valued = end + 1 < hint.size() && hint[end] == ' ' &&
                          std::isdigit(static_cast<unsigned char>(hint[end + 1])) != 0;
      hint.replace(at, option.size() + (valued ? 1 : 0),
                   std::string(keyword.name) + (valued ? "=" : ""));
    }
  }
  return hint;
}

// The parser's message, naming the keyword where it names an option.
std::string inKeywords(std::string message) {
  const std::size_t hint = message.rfind(" (");
  if (hint != std::string::npos && message.back() == ')')
    message = message.substr(0, hint) + hintInKeywords(message.substr(hint));
  for (const Keyword& keyword : keywords) {
    const std::string option = keyword.option;
    const bool named = message.compare(0, option.size(), option) == 0 &&
                       (message[option.size()] == ':' || message[option.size()] == ' ');
    if (named) return keyword.name + message.substr(option.size());
  }
  return message;
}

ScanOptions optionsOf(const std::array<py::handle, keywords.size()>& values) {
  std::vector<std::string> arguments = {"nelvar-scan", "--quiet"};
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    if (values[k].is_none()) continue;
    // One argument with '=', so that a value starting with '-' stays a value.
    arguments.push_back(std::string(keywords[k].option) + "=" + optionText(keywords[k], values[k]));
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  ScanOptions options;
  std::string text;
  if (parseScanOptions(static_cast<int>(argv.size()), argv.data(), options, text) !=
      ParseOutcome::run) {
    throw py::value_error(inKeywords(text));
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

// The runs table's text, the onset times as the program read them, and the
// picture's caption.
std::tuple<std::string, std::vector<std::int64_t>, std::string> scan(
    py::handle density, py::handle bias, py::handle size, py::handle steps, py::handle warmup,
    py::handle measure, py::handle sampleEvery, py::handle fill, py::handle generator,
    py::handle start, py::handle ramp, py::handle runs, py::handle firstSecond, py::handle threads,
    py::handle shard, py::handle onsetTimes, const py::object& progress, const py::object& warn) {
  const ScanOptions options =
      optionsOf({density, bias, size, steps, warmup, measure, sampleEvery, fill, generator, start,
                 ramp, runs, firstSecond, threads, shard, onsetTimes});
  // What the program notes on standard error: a value given twice, or the
  // densities of a ramp put in its order (the one note that names --ramp).
  for (const std::string& note : options.notes) {
    warn(inKeywords(note),
         note.rfind("--ramp ", 0) == 0 ? "RampOrderWarning" : "RepeatedValueWarning");
  }
  const ScanJob job = scanJobOf(options);
  std::string table = runsTableHeader();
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
  return {table, options.onsetTimes, scanCaption(options, job)};
}

}  // namespace

void bindScan(py::module_& module) {
  module.def("scan", &scan);
  module.def("table", &tableObject);
}
