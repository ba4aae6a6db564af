#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/run_fields.h"
#include "io/value_lists.h"
#include "model/run_settings.h"
#include "model/run_window.h"

class ProgramOptions;

// The options that decide a run (the rows of runFields()), declared from
// their table and read here for both tools and the Python module, so that a
// fault gets one message, with the true bounds, wherever it is made.

// nelvar-view plays one run, nelvar-scan runs every value of a list.
enum class RunValues { one, lists };

// What the run options say. With lists, each in the order given, a value
// given twice kept once (with a note).
struct RunParameters {
  std::vector<double> densities;
  std::vector<double> biases;
  std::vector<TorusSize> sizes;
  // --steps T as its window (the last tenth measured), or every pair of the
  // --warmup and --measure values, measure by measure.
  std::vector<RunWindow> windows;
  bool windowGiven = false;  // --warmup or --measure rather than --steps
  std::vector<Start> starts;
  Fill fill = defaultFill;
  Generator generator = defaultGenerator;
};

// The clock second of a run from the command line: far enough inside 64
// bits that the seconds of a scan's runs after it cannot overflow.
inline constexpr std::int64_t secondBound = std::int64_t{1} << 61;

// Declares a table's options (io/run_fields.h) as a tool of `values` takes
// them: each row's help, value name, default and names, in the table's order.
void declareFields(ProgramOptions& line, const std::vector<Field>& table, RunValues values);
// The run's fields: declareFields(line, runFields(), values).
void declareRunOptions(ProgramOptions& line, RunValues values);

// Reads them after line.read(); false with one line in `error` when one is
// wrong. Notes say what runs other than given (a value given twice).
bool readRunOptions(const ProgramOptions& line, RunValues values, RunParameters& parameters,
                    std::vector<std::string>& notes, std::string& error);

// The readers behind them, for callers that take one value at a time (the
// Python module, the playground): each says in `error` what is wrong, without
// the option's name. They need no command line (run_values.cpp).
// "a run takes one value, not the list '0.2,0.3'".
std::string notOneValue(const std::string& text);
// Whether a list option of one run holds one value; `error` says when not.
template <typename T>
bool holdsOneValue(const std::vector<T>& values, const std::string& text, std::string& error) {
  if (values.size() == 1) return true;
  error = notOneValue(text);
  return false;
}
std::optional<std::int64_t> parseSecond(const std::string& text, std::string& error);
std::optional<double> parseOneProbability(const std::string& text, std::string& error);
// "50000x50000 has more than 2147483647 sites".
std::string tooManySites(const TorusSize& size, std::int64_t most);
// One size, of at most `mostSites` sites.
std::optional<TorusSize> parseOneSize(const std::string& text, std::int64_t mostSites,
                                      std::string& error);
std::optional<Fill> parseFill(const std::string& text, std::string& error);
std::optional<Generator> parseGenerator(const std::string& text, std::string& error);
std::optional<std::vector<Start>> parseStartList(const std::string& text, std::string& error);
std::optional<Start> parseOneStart(const std::string& text, std::string& error);
// Whether `start` fits `size` at `density`: a nucleus's seed comes from the
// particles the torus holds. "nucleus:5000 does not fit 128x128 at density
// 0.12: a seed there takes at most 1966 particles".
bool startFits(Start start, const TorusSize& size, double density, std::string& error);

// Drops the repeats of a list option's whole numbers, with a note for each
// value repeated: a repeat would only do the same work again.
void keepFirstOfEach(std::vector<std::int64_t>& values, const std::string& name,
                     std::vector<std::string>& notes);

// The help of the choices, as the options and the Python module describe them.
extern const char* const fillHelp;
extern const char* const generatorHelp;
extern const char* const startHelp;
