// nelvar.scan: the command line nelvar-scan would be given, read by its own
// parser and run by its own runner, the runs table kept in memory and
// returned as columns. Messages, checks and columns are the program's, and
// columns added to the table come along.
#include <array>
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "io/progress_bar.h"
#include "io/system.h"
#include "python/arguments.h"
#include "python/bindings.h"
#include "python/interruption.h"
#include "python/table_columns.h"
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

constexpr std::array<Keyword, 15> keywords = {{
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
}};

std::string optionText(const Keyword& keyword, py::handle value) {
  switch (keyword.kind) {
    case Kind::probabilities:
      return probabilityListText(value, keyword.name);
    case Kind::sizes:
      return sizeListText(value, keyword.name);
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

// The parser's message, naming the keyword where it names an option.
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
  // What the program notes on standard error, such as a value given twice.
  for (const std::string& note : options.notes) {
    PyErr_WarnEx(PyExc_UserWarning, inKeywords(note).c_str(), 2);
  }
  return options;
}

py::object columnArray(const std::vector<std::string_view>& fields) {
  if (auto whole = wholeColumn(fields)) {
    py::array_t<std::int64_t> column(static_cast<py::ssize_t>(whole->size()));
    std::copy(whole->begin(), whole->end(), column.mutable_data());
    return std::move(column);
  }
  if (auto real = realColumn(fields)) {
    py::array_t<double> column(static_cast<py::ssize_t>(real->size()));
    std::copy(real->begin(), real->end(), column.mutable_data());
    return std::move(column);
  }
  py::list texts;
  for (const std::string_view field : fields) texts.append(py::str(field.data(), field.size()));
  return py::module_::import("numpy").attr("array")(texts, "dtype"_a = "object");
}

// The table as pandas would read the program's file: whole-number columns
// as int64, other numbers as float64, anything else as str.
py::object tableOf(const std::string& text) {
  const std::optional<TableColumns> table = columnsOf(text);
  if (!table) throw std::runtime_error("nelvar.scan: a runs table line with a wrong field count");
  py::dict columns;
  for (std::size_t k = 0; k < table->names.size(); ++k) {
    columns[py::str(table->names[k])] = columnArray(table->fields[k]);
  }
  try {
    return py::module_::import("pandas").attr("DataFrame")(columns);
  } catch (const py::error_already_set& error) {
    if (!error.matches(PyExc_ImportError)) throw;
  }
  return std::move(columns);
}

py::object scan(py::handle density, py::handle bias, py::handle size, py::handle steps,
                py::handle warmup, py::handle measure, py::handle sampleEvery, py::handle fill,
                py::handle generator, py::handle start, py::handle ramp, py::handle runs,
                py::handle firstSecond, py::handle threads, py::handle shard, bool progress) {
  const ScanOptions options =
      optionsOf({density, bias, size, steps, warmup, measure, sampleEvery, fill, generator, start,
                 ramp, runs, firstSecond, threads, shard});
  const ScanJob job = scanJobOf(options);
  std::string table = runsTableHeader();
  ScanEnd end = ScanEnd::finished;
  {
    const py::gil_scoped_release release;
    std::atomic<bool> interrupt{false};
    SignalPoll poll;
    ProgressBar bar(job.runs.size(), progress && standardErrorIsTerminal());
    end = runScan(
        job,
        [&table](FinishedRun& run) {
          table += run.tableRow;
          return true;
        },
        [&](std::uint64_t done) {
          bar.update(done);
          if (poll.interrupted()) interrupt.store(true);
        },
        interrupt);
    bar.finish();
  }
  if (end == ScanEnd::interrupted) throw py::error_already_set();
  return tableOf(table);
}

}  // namespace

void bindScan(py::module_& module) {
  module.def("scan", &scan, "density"_a = "0.05:0.95:0.05", "bias"_a = 0.9, "size"_a = 30,
             "steps"_a = py::none(), "warmup"_a = py::none(), "measure"_a = py::none(),
             "sample_every"_a = py::none(), "fill"_a = "bernoulli", "generator"_a = "lcg",
             "start"_a = "random", "ramp"_a = "none", "runs"_a = 100, "first_second"_a = 1700000000,
             "threads"_a = py::none(), "shard"_a = py::none(), "progress"_a = false,
             "Runs nelvar-scan's scan in this process and returns its runs table: a "
             "pandas.DataFrame, or a dict of NumPy arrays without pandas, with the program's "
             "columns and values (as pandas.read_csv reads its -o file).\n\n"
             "The keywords are the program's options: density and bias a number, a list of "
             "them, or the program's LIST text ('0.05:0.95:0.05'); size N, (rows, cols), "
             "'RxC' or a list of them; steps None is the program's 100, unless warmup and measure "
             "(whole numbers or lists) give the window; sample_every None is the program's "
             "default; fill 'bernoulli' or 'canonical'; generator 'lcg' or 'counter'; start "
             "'random', 'jam' or "
             "a list of both (each a branch of every point); ramp 'none', 'up' or 'down' (each "
             "density continues the previous one's final states); threads None for every core; "
             "shard (K, N) or 'K/N'; "
             "progress draws the program's progress bar on a terminal. Bad values raise "
             "ValueError with the program's message; Ctrl-C raises KeyboardInterrupt.");
}
