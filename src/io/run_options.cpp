/*
 * Declares the options of a run on a command line and turns what was given into RunParameters.
 * Declaring walks the field table and takes the form that suits one value or lists. Reading goes
 * option by option and stops at the first fault, which leaves its message in the error text. Lists
 * lose their repeats with a note, while a single run refuses more than one value. Sizes and
 * densities are read before the starts, because a start is checked against both.
 */
#include "io/run_options.h"

#include <algorithm>

#include "io/program_options.h"
#include "model/run_definition.h"

namespace {

// A row of the run's table, by its option's name.
const Field& row(const char* name) { return *fieldNamed(runFields(), name); }

// Its whole numbers, within its bounds.
auto wholeOf(const char* name) {
  // row() dereferences the lookup unchecked, so the name must be one of runFields()'s rows.
  const Field& field = row(name);
  // The lambda refers to the row itself, not to a copy. It outlives this function, which works
  // because the row sits in a static table.
  return [&field](const std::string& text, std::string& reason) {
    return parseWhole(text, field.low, field.high, reason);
  };
}
auto wholeListOf(const char* name) {
  const Field& field = row(name);
  return [&field](const std::string& text, std::string& reason) {
    return parseWholeList(text, field.low, field.high, reason);
  };
}

// A size is the same size by its sides, a number by its value (0 and -0 too).
bool same(const TorusSize& a, const TorusSize& b) { return a.rows == b.rows && a.cols == b.cols; }
template <typename T>
bool same(const T& a, const T& b) {
  return a == b;
}

// std::to_string is overloaded and cannot be passed by name as the Show argument; this wrapper has
// one signature.
std::string showWhole(std::int64_t value) { return std::to_string(value); }
std::string showStart(Start start) { return nameOf(start); }
std::string showSize(const TorusSize& size) { return nameOf(size); }

// A list that gives a value twice would only run the same runs again: the
// repeats are dropped, with a note for each value repeated.
template <typename T, typename Show>
void keepFirstOfEach(std::vector<T>& values, const std::string& name, Show show,
                     std::vector<std::string>& notes) {
  std::vector<T> kept;
  std::vector<T> noted;
  for (const T& value : values) {
    const auto isValue = [&](const T& other) { return same(value, other); };
    // First occurrences keep their order, and a second list limits the notes to one per value: 5,
    // 3, 5, 5 leaves 5, 3 and a single note for 5.
    if (std::none_of(kept.begin(), kept.end(), isValue)) {
      kept.push_back(value);
    } else if (std::none_of(noted.begin(), noted.end(), isValue)) {
      noted.push_back(value);
      notes.push_back(name + ": " + show(value) + " appears more than once; it runs once");
    }
  }
  values = std::move(kept);
}

// Each list's values once, or a run's single value.
bool checkCounts(const ProgramOptions& line, RunValues values, RunParameters& p,
                 std::vector<std::string>& notes, std::string& error) {
  if (values == RunValues::lists) {
    keepFirstOfEach(p.densities, "--density", shortestDecimal, notes);
    keepFirstOfEach(p.biases, "--bias", shortestDecimal, notes);
    keepFirstOfEach(p.sizes, "--size", showSize, notes);
    for (const TorusSize& size : p.sizes) {
      // Widened before multiplying, since two int sides can overflow: 50000 x 50000 is 2500000000,
      // past 32 bits.
      if (std::int64_t{size.rows} * size.cols <= maximumSites) continue;
      error = "--size: " + tooManySites(size, maximumSites);
      return false;
    }
    return true;
  }
  const auto one = [&](const auto& list, const char* name) {
    const bool single = holdsOneValue(list, line.value(name).value_or(""), error);
    // holdsOneValue() words its message without the option's name, so the name is put in front
    // here.
    if (!single) error = std::string(name) + ": " + error;
    return single;
  };
  return one(p.densities, "--density") && one(p.biases, "--bias") && one(p.sizes, "--size");
}

// The first states, each a branch of every point of a scan.
bool readStarts(const ProgramOptions& line, RunValues values, RunParameters& p,
                std::vector<std::string>& notes, std::string& error) {
  if (!readOption(line, "--start", parseStartList, p.starts, error)) return false;
  if (values == RunValues::lists) {
    keepFirstOfEach(p.starts, "--start", showStart, notes);
  } else if (!holdsOneValue(p.starts, line.value("--start").value_or(""), error)) {
    error = "--start: " + error;
    return false;
  }
  // Every point a start runs at must hold its seed.
  for (const Start start : p.starts) {
    // Tries each combination, so one misfit refuses the whole command line. It relies on sizes and
    // densities being read already.
    for (const TorusSize& size : p.sizes) {
      for (const double density : p.densities) {
        if (startFits(start, size, density, error)) continue;
        error.insert(0, "--start: ");
        return false;
      }
    }
  }
  return true;
}

// --steps T, or every pair of --warmup and --measure values, measure by measure.
bool readWindows(const ProgramOptions& line, RunValues values, RunParameters& p,
                 std::vector<std::string>& notes, std::string& error) {
  p.windowGiven = line.flag("--warmup") || line.flag("--measure");
  if (p.windowGiven && line.flag("--steps")) {
    error = "--steps: give either --steps or --warmup and --measure";
    return false;
  }
  if (!p.windowGiven) {
    std::int64_t steps = defaultSteps;
    if (!readOption(line, "--steps", wholeOf("--steps"), steps, error)) return false;
    p.windows = {RunWindow::ofSteps(static_cast<int>(steps))};
    return true;
  }
  // When just one of the two options is given, the other keeps its default from here.
  std::vector<std::int64_t> warmups{defaultWarmup};
  std::vector<std::int64_t> measures{defaultSteps};
  if (!readOption(line, "--warmup", wholeListOf("--warmup"), warmups, error) ||
      !readOption(line, "--measure", wholeListOf("--measure"), measures, error))
    return false;
  if (values == RunValues::one &&
      (!holdsOneValue(warmups, line.value("--warmup").value_or(""), error) ||
       !holdsOneValue(measures, line.value("--measure").value_or(""), error))) {
    // The test above stops at the first list that fails, so a warm-up count other than 1 means the
    // message is about --warmup.
    error = (warmups.size() != 1 ? "--warmup: " : "--measure: ") + error;
    return false;
  }
  keepFirstOfEach(warmups, "--warmup", showWhole, notes);
  keepFirstOfEach(measures, "--measure", showWhole, notes);
  p.windows.clear();
  // Measures form the outer loop: warm-ups 0, 100 with measures 10, 20 give (0, 10), (100, 10),
  // (0, 20), (100, 20).
  for (const std::int64_t measure : measures) {
    for (const std::int64_t warmup : warmups) {
      // Each value passed its own bound, but their sum may still exceed it; it is formed in 64
      // bits, before the casts to int.
      if (warmup + measure > maximumSteps) {
        error = "--warmup: " + showWhole(warmup) + " and --measure " + showWhole(measure) +
                " make more than " + showWhole(maximumSteps) + " steps";
        return false;
      }
      p.windows.push_back({static_cast<int>(warmup), static_cast<int>(measure)});
    }
  }
  return true;
}

}  // namespace

void keepFirstOfEach(std::vector<std::int64_t>& values, const std::string& name,
                     std::vector<std::string>& notes) {
  // The fourth argument selects the template above; with three, this function would call itself.
  keepFirstOfEach(values, name, showWhole, notes);
}

void declareFields(ProgramOptions& line, const std::vector<Field>& table, RunValues values) {
  for (const Field& field : table) {
    const FieldForm& form = values == RunValues::lists ? field.lists : field.one;
    // A row may exist for just one way of running, as --second does; its empty form is skipped.
    if (!form.taken()) continue;
    if (field.kind == FieldKind::flag) {
      line.addFlag(field.name, form.help, field.shortName);
    } else {
      line.addValue(field.name, form.value, form.help, form.fallback, field.choices,
                    field.shortName);
    }
  }
}

void declareRunOptions(ProgramOptions& line, RunValues values) {
  declareFields(line, runFields(), values);
}

namespace {

// Where a run takes one value, several entries are the fault, whatever is
// wrong with one of them ("--density 0,3", a decimal comma).
template <typename Parse>
auto oneValueWhere(RunValues values, Parse parse) {
  // Both captures are by value because the returned reader outlives this call.
  return [values, parse](const std::string& text, std::string& error) {
    auto read = parse(text, error);
    // Replaces the message only after a failed parse: "0,3" fails as 3 is no probability, yet is
    // reported as a list. A well-formed "0.2,0.3" passes here and is refused by checkCounts().
    if (!read && values == RunValues::one && text.find(',') != std::string::npos)
      error = notOneValue(text);
    return read;
  };
}

}  // namespace

bool readRunOptions(const ProgramOptions& line, RunValues values, RunParameters& p,
                    std::vector<std::string>& notes, std::string& error) {
  // The && chain fixes the order: checkCounts() needs the three lists, and readStarts() needs them
  // without repeats. On false, the parameters may already hold the values of earlier options.
  return readOption(line, "--density", oneValueWhere(values, parseProbabilityList), p.densities,
                    error) &&
         readOption(line, "--bias", oneValueWhere(values, parseProbabilityList), p.biases, error) &&
         readOption(line, "--size", oneValueWhere(values, parseSizeList), p.sizes, error) &&
         checkCounts(line, values, p, notes, error) && readWindows(line, values, p, notes, error) &&
         readStarts(line, values, p, notes, error) &&
         readOption(line, "--fill", parseFill, p.fill, error) &&
         readOption(line, "--generator", parseGenerator, p.generator, error);
}
