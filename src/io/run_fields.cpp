/*
 * Builds the table of a run's options and the helpers its rows are written with. option() makes a
 * row from a name, a kind and two forms, one for a single value and one for lists; the calls
 * chained after it return copies with more columns set. runFields() builds the table on first use
 * and hands out that same table afterwards, which fieldNamed() searches by option name.
 */
#include "io/run_fields.h"

#include <utility>

#include "io/run_options.h"
#include "io/value_lists.h"
#include "model/run_definition.h"
#include "model/run_window.h"

namespace {

std::string whole(std::int64_t value) { return std::to_string(value); }
// Makes a Python string literal of a default. Nothing is escaped, so the text must hold no double
// quote or backslash.
std::string quoted(const std::string& text) { return '"' + text + '"'; }

std::vector<Field> fields() {
  using K = FieldKind;
  // Defaults become text here, straight from their constants, so changing a constant changes the
  // help and the Python default with it.
  const std::string density = shortestDecimal(defaultDensity);
  const std::string probability = shortestDecimal(defaultBias);
  const std::string side = whole(defaultSide);
  const std::string steps = whole(defaultSteps);
  const std::string warmup = whole(defaultWarmup);
  const std::string fill = nameOf(defaultFill);
  const std::string generator = nameOf(defaultGenerator);
  const std::string start = nameOf(defaultStart);
  const std::string sizeHelp = "torus, N for N x N or RxC";
  const std::string startText = std::string("first state: ") + startHelp;
  const char* warmupHelp = "steps run before the measuring window, instead of --steps";
  const char* measureHelp = "steps of the measuring window after the warm-up, instead of --steps";
  // declareFields() declares the rows in this order. The first form of a row is the single value,
  // the second the lists. --second has an empty second form, so taken() is false and a tool of
  // lists does not declare it. --warmup and --measure give no Python type in their first form,
  // hence no keyword there. With a side of 30, --size would show 30 in the help and give Python
  // (30, 30) for one run.
  return {
      option("--second", K::whole,
             form("S", "",
                  "play the scan's run of clock second S, of the parameters below, instead of a "
                  "report",
                  "int"),
             FieldForm{})
          .within(-secondBound, secondBound)
          .recordedIn("second")
          .python("second")
          .onPlayground("second", "numeric"),
      option("--density", K::probabilities,
             form("D", density, "filling density in [0, 1]", "float", density),
             form("LIST", defaultDensityList, "filling density in [0, 1]", "_Probabilities",
                  quoted(defaultDensityList)))
          .recordedIn("density")
          .python("density")
          .onPlayground("density", "decimal"),
      option("--bias", K::probabilities,
             form("B", probability, "probability of a favoured direction in [0, 1]", "float",
                  probability),
             form("LIST", probability, "probability of a favoured direction in [0, 1]",
                  "_Probabilities", probability))
          .recordedIn("bias")
          .python("bias")
          .onPlayground("bias", "decimal"),
      option("--size", K::sizes,
             form("RxC", side, sizeHelp, "_Size", "(" + side + ", " + side + ")"),
             form("LIST", side, sizeHelp + ", ranges of N (32:256:x2)", "_Size | Sequence[_Size]",
                  side))
          .within(1, maximumSide)
          .recordedIn("rows,cols")
          .python("size")
          .onPlayground("size", "text"),
      option("--steps", K::whole, form("T", steps, "time steps of a run, the last tenth measured"),
             form("T", steps, "time steps of a run, the last tenth measured", "int | None", "None"))
          .within(1, maximumSteps)
          .recordedIn("steps")
          .python("steps"),
      option("--warmup", K::wholeList, form("T0", warmup, warmupHelp),
             form("LIST", warmup, warmupHelp, "_Whole | None", "None"))
          .within(0, maximumSteps)
          .recordedIn("warmup")
          .python("warmup"),
      option("--measure", K::wholeList, form("T1", steps, measureHelp),
             form("LIST", steps, measureHelp, "_Whole | None", "None"))
          .within(1, maximumSteps)
          .recordedIn("measure")
          .python("measure"),
      option("--fill", K::name, form("NAME", fill, fillHelp, "str", quoted(fill)),
             form("NAME", fill, fillHelp, "str", quoted(fill)))
          .namedBy(fillNameList())
          .recordedIn("fill")
          .python("fill")
          .onPlayground("fill", "text"),
      option("--generator", K::name,
             form("NAME", generator, generatorHelp, "str", quoted(generator)),
             form("NAME", generator, generatorHelp, "str", quoted(generator)))
          .namedBy(generatorNameList())
          .recordedIn("generator")
          .python("generator")
          .onPlayground("generator", "text"),
      option("--start", K::names, form("NAME", start, startText, "str", quoted(start)),
             form("LIST", start, startText + ", each a branch of every point",
                  "str | Iterable[str]", quoted(start)))
          .namedBy(startNameList())
          .recordedIn("start")
          .python("start")
          .onPlayground("start", "text"),
  };
}

}  // namespace

// Stores the pointers value and pythonType without copying their text, so they must outlive the
// form, as string literals do.
FieldForm form(const char* value, std::string fallback, std::string help, const char* pythonType,
               std::string pythonDefault) {
  FieldForm made;
  made.value = value;
  made.fallback = std::move(fallback);
  made.help = std::move(help);
  made.pythonType = pythonType;
  made.pythonDefault = std::move(pythonDefault);
  return made;
}

Field option(const char* name, FieldKind kind, FieldForm one, FieldForm lists) {
  Field field;
  field.name = name;
  field.kind = kind;
  field.one = std::move(one);
  field.lists = std::move(lists);
  return field;
}

// Changes a copy and returns it, as the other chained calls do, so a chain can start from a
// temporary; the row it is called on stays as it was, and ignoring the result loses the bounds.
Field Field::within(std::int64_t least, std::int64_t most) const {
  Field field = *this;
  field.low = least;
  field.high = most;
  return field;
}

Field Field::namedBy(std::vector<std::string> names) const {
  Field field = *this;
  field.choices = std::move(names);
  return field;
}

Field Field::recordedIn(const char* columns) const {
  Field field = *this;
  field.keyColumns = columns;
  return field;
}

Field Field::python(const char* pythonKeyword) const {
  Field field = *this;
  field.keyword = pythonKeyword;
  return field;
}

Field Field::onPlayground(const char* key, const char* input) const {
  Field field = *this;
  field.playgroundKey = key;
  field.playgroundInput = input;
  return field;
}

Field Field::alsoNamed(const char* letter) const {
  Field field = *this;
  field.shortName = letter;
  return field;
}

// The static lives to the program's end. The readers made by wholeOf() in run_options.cpp hold
// references into it, so this must not return a table built anew per call.
const std::vector<Field>& runFields() {
  static const std::vector<Field> table = fields();
  return table;
}

// Compares the full name, dashes included. The pointer leads into the table passed in, so it is
// good only while that table lives unchanged.
const Field* fieldNamed(const std::vector<Field>& table, const std::string& name) {
  for (const Field& field : table) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

std::string choiceText(const Field& field) {
  std::string text;
  // The separator is chosen before the append, while the text is still empty for the first name:
  // none and up give "none", then "none, up".
  for (const std::string& choice : field.choices) text += (text.empty() ? "" : ", ") + choice;
  return text;
}
