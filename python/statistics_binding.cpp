// nelvar.summary, phase and survival: a runs table from Python (pandas'
// columns or NumPy arrays) written back as the scan writes it, read by the
// scan's own reader and summarised by its own code, so that the tables are
// those nelvar-scan writes for the same runs, byte for byte.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "io/output_file.h"
#include "io/run_options.h"
#include "io/system.h"
#include "io/value_lists.h"
#include "model/run_settings.h"
#include "model/run_window.h"
#include "python/arguments.h"
#include "python/bindings.h"
#include "scan/runs_table.h"
#include "scan/scan_picture.h"
#include "scan/scan_summary.h"
#include "scan/tables.h"

namespace py = pybind11;

namespace {

// A number as the table's text: a whole number without a fraction, so that
// a whole-number column pandas read as float64 (it had an empty field)
// reads back; NaN as the empty field it was read from.
std::string numberText(double value) {
  if (std::isnan(value)) return "";
  if (value == std::floor(value) && std::fabs(value) < 9.2e18) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  return shortestDecimal(value);
}

std::string itemText(py::handle item, const std::string& name) {
  const std::string type = Py_TYPE(item.ptr())->tp_name;
  // pandas' missing value of its nullable columns, as None of a list.
  if (item.is_none() || type == "NAType") return "";
  if (PyBool_Check(item.ptr()) || type == "numpy.bool_")
    return PyObject_IsTrue(item.ptr()) ? "1" : "0";
  if (PyFloat_Check(item.ptr())) return numberText(PyFloat_AsDouble(item.ptr()));
  if (PyIndex_Check(item.ptr())) {
    return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(item.ptr())));
  }
  const std::string text = py::str(item);
  if (text.find_first_of(",\n\r\"") != std::string::npos) {
    throw py::value_error("runs: column " + name + " has the value " + std::string(py::repr(item)) +
                          ", which no runs table holds");
  }
  return text;
}

// A column's fields as the runs table's text, by the kind of its values.
std::vector<std::string> columnTexts(py::handle column, const std::string& name) {
  const py::array values = py::array::ensure(column);
  if (!values || values.ndim() != 1) {
    throw py::value_error("runs: column " + name + " is not one value per run");
  }
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(values.size()));
  const char kind = values.dtype().kind();
  if (kind == 'i' || kind == 'u' || kind == 'b') {
    const auto whole = py::array_t<std::int64_t, py::array::forcecast>::ensure(values);
    for (py::ssize_t k = 0; k < whole.size(); ++k) texts.push_back(std::to_string(whole.at(k)));
  } else if (kind == 'f') {
    const auto real = py::array_t<double, py::array::forcecast>::ensure(values);
    for (py::ssize_t k = 0; k < real.size(); ++k) texts.push_back(numberText(real.at(k)));
  } else {
    for (const py::handle item : values) texts.push_back(itemText(item, name));
  }
  return texts;
}

// The runs table's text of `names` and their `columns`, one value per run.
std::string runsText(const std::vector<std::string>& names, const py::list& columns) {
  std::vector<std::vector<std::string>> fields;
  for (std::size_t c = 0; c < names.size(); ++c) {
    fields.push_back(columnTexts(columns[c], names[c]));
    if (fields[c].size() != fields.front().size()) {
      throw py::value_error("runs: column " + names[c] + " has " +
                            std::to_string(fields[c].size()) + " values where " + names.front() +
                            " has " + std::to_string(fields.front().size()));
    }
  }
  std::string text;
  for (std::size_t c = 0; c < names.size(); ++c) text += (c > 0 ? "," : "") + names[c];
  text += '\n';
  const std::size_t rows = fields.empty() ? 0 : fields.front().size();
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < names.size(); ++c) text += (c > 0 ? "," : "") + fields[c][r];
    text += '\n';
  }
  return text;
}

enum class Table { summary, phase, survival, rates };

// The tables asked for, in their order, from the runs table's text. The
// phase table's advice (why a curve is not bracketed) goes to `warn`.
// The phase table's times as nelvar-scan --onset-times reads them, none
// past the shortest run's end.
std::vector<std::int64_t> onsetTimesOf(py::handle value, const ScanSummary& summary,
                                       std::int64_t shortest, const py::object& warn) {
  if (value.is_none()) return {};
  std::string error;
  std::optional<std::vector<std::int64_t>> times =
      parseWholeList(wholeListText(value, "onset_times"), 1, maximumSteps, error);
  if (!times) refuseValue("onset_times", error);
  for (const std::int64_t time : *times) {
    if (summary.runCount() == 0 || time <= shortest) continue;
    refuseValue("onset_times", std::to_string(time) + " is past the end of the runs, at step " +
                                   std::to_string(shortest));
  }
  std::vector<std::string> notes;
  keepFirstOfEach(*times, "onset_times", notes);
  for (const std::string& note : notes) warn(note, "RepeatedValueWarning");
  return *times;
}

// The torus and time the rates table predicts for, both or neither.
std::optional<ScanSummary::Prediction> predictionOf(py::handle size, py::handle time) {
  if (size.is_none() != time.is_none()) {
    refuseValue(size.is_none() ? "size" : "time", "give size and time together");
  }
  if (size.is_none()) return std::nullopt;
  std::string error;
  const std::optional<TorusSize> torus =
      parseOneSize(sizeText(size, "size", false), maximumSites, error);
  if (!torus) refuseValue("size", error);
  return ScanSummary::Prediction{
      torus->rows, torus->cols,
      wholeNumber(time, "time", 1, maximumSteps, "a whole number from 1")};
}

// The summary of the runs table's text, finished with the onsets of each
// time when `phases`.
ScanSummary summaryOf(const std::string& runs, bool phases, py::handle onsetTimes,
                      const py::object& warn) {
  ScanSummary summary;
  RunsTableReader reader;
  std::string_view text = runs;
  const std::size_t headerEnd = text.find('\n');
  if (!reader.readHeader(text.substr(0, headerEnd))) {
    throw py::value_error("runs: " + reader.error());
  }
  text.remove_prefix(headerEnd == std::string_view::npos ? text.size() : headerEnd + 1);
  RunRecord record;
  std::int64_t shortest = maximumSteps;
  // Each run once, as the join takes it: a table given twice would count
  // every run twice and narrow every interval.
  std::unordered_map<std::string, std::size_t> rowOfRun;
  for (std::size_t row = 0; !text.empty(); ++row) {
    const std::size_t end = text.find('\n');
    const std::string line(text.substr(0, end));
    if (!reader.readRow(line, record)) {
      throw py::value_error("runs: row " + std::to_string(row) + ": " + reader.error());
    }
    // The key from the record, not the line: a table of fewer columns, or in
    // another order, is read by names.
    const auto [first, added] = rowOfRun.emplace(runsRowKeyOf(runsTableRow(record)), row);
    if (!added) {
      throw py::value_error("runs: row " + std::to_string(row) + " is the run of row " +
                            std::to_string(first->second) + " again ('" + first->first +
                            "'): each run once");
    }
    summary.add(record);
    shortest = std::min(shortest, record.steps);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  SummaryRequest request{static_cast<int>(usableCores()), phases,
                         onsetTimesOf(onsetTimes, summary, shortest, warn)};
  {
    const py::gil_scoped_release release;
    summary.finish(request);
  }
  return summary;
}

std::vector<std::string> statistics(const std::string& runs, const std::vector<Table>& tables,
                                    py::handle onsetTimes, const py::object& warn,
                                    const std::optional<ScanSummary::Prediction>& prediction) {
  bool phases = false;
  for (const Table table : tables) phases = phases || table == Table::phase;
  const ScanSummary summary = summaryOf(runs, phases, onsetTimes, warn);
  std::vector<std::string> texts;
  for (const Table table : tables) {
    switch (table) {
      case Table::summary:
        texts.push_back(summary.summaryTable());
        break;
      case Table::phase:
        for (const PhaseLine& line : summary.onsets()) {
          if (!line.advice.empty()) warn(line.advice, "UnbracketedOnsetWarning");
        }
        texts.push_back(summary.phaseTable());
        break;
      case Table::survival:
        texts.push_back(summary.survivalTable());
        break;
      case Table::rates:
        texts.push_back(summary.ratesTable(prediction));
        break;
    }
  }
  const bool rates = std::any_of(tables.begin(), tables.end(), [](Table table) {
    return table == Table::summary || table == Table::rates;
  });
  if (rates && !summary.rateNote().empty()) warn(summary.rateNote(), "RateFitWarning");
  return texts;
}

std::vector<Table> tablesNamed(const std::vector<std::string>& names) {
  std::vector<Table> tables;
  for (const std::string& name : names) {
    if (name == "summary") {
      tables.push_back(Table::summary);
    } else if (name == "phase") {
      tables.push_back(Table::phase);
    } else if (name == "survival") {
      tables.push_back(Table::survival);
    } else if (name == "rates") {
      tables.push_back(Table::rates);
    } else {
      throw py::value_error("no statistics table " + name);
    }
  }
  return tables;
}

}  // namespace

void bindStatistics(py::module_& module) {
  module.def("runs_text", [](const std::vector<std::string>& names, const py::list& columns) {
    return runsText(names, columns);
  });
  // path=: the table whole or not at all, as nelvar-scan writes its own.
  module.def("write_table",
             [](const std::string& path, const std::string& text, const py::object& warn) {
               OutputFile out(path);
               bool written = out.ok();
               // What the commit did to one that a killed process left there.
               CommitNotes notes;
               {
                 const py::gil_scoped_release release;
                 written = written && out.write(text) && out.commit();
               }
               for (const std::string& line : notes.take()) warn(line);
               if (!written) {
                 PyErr_SetString(PyExc_OSError, out.error().c_str());
                 throw py::error_already_set();
               }
             });
  module.def(
      "statistics",
      [](const std::string& runs, const std::vector<std::string>& names, py::handle onsetTimes,
         const py::object& warn, py::handle size, py::handle time) {
        const std::optional<ScanSummary::Prediction> prediction = predictionOf(size, time);
        return statistics(runs, tablesNamed(names), onsetTimes, warn, prediction);
      },
      py::arg("runs"), py::arg("names"), py::arg("onset_times"), py::arg("warn"),
      py::arg("size") = py::none(), py::arg("time") = py::none());
  // The picture of nelvar-scan --svg for the runs, its onsets of each time.
  module.def("scan_picture", [](const std::string& runs, py::handle onsetTimes,
                                const std::string& caption, const py::object& warn) {
    const ScanSummary summary = summaryOf(runs, true, onsetTimes, warn);
    return renderScanPicture(summary, caption);
  });
}
