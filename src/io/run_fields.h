#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The field tables: every option of a run, of a scan and of a tool's own
// methods, declared once. The option reader (CLI11 set-up and --help), the
// option list behind bash completion and the man pages, Python's keywords,
// defaults and stub, the playground's address and a test that all of them
// agree read these rows; nothing else names a field or its default.
//
// Adding an option is one row plus its use:
//  1. its row in the table it belongs to: runFields() (run_fields.cpp) for a
//     value that decides a run (both tools, Python's Run and scan),
//     scanFields() (scan/scan_fields.cpp) for an option of a scan or of a
//     method it runs, viewFields() (view/view_fields.cpp) for nelvar-view's
//     own. A row is one expression, as
//       scanOption("--passage-sizes", FieldKind::wholeList,
//                  form("LIST", "", "cluster sizes ...", "_Whole | None", "None"))
//           .within(1, maximumSites).python("passage_sizes")
//     with its default text made from its one constant (model/run_definition.h for
//     a run's), .within() for a whole number's bounds, .namedBy() for an
//     enumerated one's names, .recordedIn() for its runs-table key columns,
//     .onPlayground() for the playground's address, .alsoNamed("-q");
//  2. its use: read it with readOption(line, field.name, ...) where the tool
//     reads its options (readRunOptions for a run's, into RunDefinition; the
//     scan's and view's option readers) and pass it on;
//  3. a test of what it does. --help, the man page, bash completion,
//     Python's keyword, signature, docstring and stub follow from the row,
//     and the agreement tests (tests/unit/scan/field_tables_test.cpp,
//     python/tests/test_signatures.py) check them.

// The value a field takes, for Python's conversion of its keyword to the
// option's text and for the completion of its names.
enum class FieldKind {
  probabilities,  // a number, or a LIST of them
  sizes,          // N, RxC, or a LIST of them
  whole,          // a whole number
  wholeList,      // a whole number, or a LIST of them
  name,           // one of `choices`
  names,          // one of `choices`, or a comma-separated list of them
  share,          // K/N
  flag,           // no value
  file,           // a file's name
  text,           // a value of its own form, which the tool's reader checks (SIZE@T)
};

// How a tool takes a field: one value (nelvar-view, Python's Run, the
// playground) or lists (nelvar-scan, Python's scan). An empty `value` and
// `help` mean the tool does not take it that way.
struct FieldForm {
  const char* value = "";  // the value's name in the help: "D", "LIST"
  std::string fallback;    // the value used without the option, as the help shows it
  std::string help;        // one line of --help
  // Python's annotation, as the stub writes it; empty: no keyword of this form.
  const char* pythonType = "";
  // Python's default as a literal ("0.5", "(30, 30)", "None"); empty: required.
  std::string pythonDefault;
  bool taken() const { return value[0] != '\0' || !help.empty(); }
};
// A form, its Python type and default left out where Python has no keyword.
FieldForm form(const char* value, std::string fallback, std::string help,
               const char* pythonType = "", std::string pythonDefault = "");

struct Field {
  const char* name = "";  // on the command line: "--density"
  FieldKind kind = FieldKind::whole;
  FieldForm one;
  FieldForm lists;
  // A whole number's bounds, which the readers check and say in their message.
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::vector<std::string> choices;  // the names of an enumerated field
  // The runs table's key columns that record it, comma-separated; empty: none.
  const char* keyColumns = "";
  const char* keyword = "";        // Python's keyword; empty: none
  const char* playgroundKey = "";  // in the playground's address; empty: none
  // The playground's control of it: the input mode of its text field.
  const char* playgroundInput = "text";
  // Another, one-letter name on the command line ("-q"); empty: none.
  const char* shortName = "";

  // The row with one more of its columns, so that a table's row reads as
  // one expression: option(...).within(1, maximumSteps).python("steps").
  Field within(std::int64_t least, std::int64_t most) const;
  Field namedBy(std::vector<std::string> names) const;
  Field recordedIn(const char* columns) const;
  Field python(const char* pythonKeyword) const;
  Field onPlayground(const char* key, const char* input) const;
  Field alsoNamed(const char* letter) const;
};

// A row: its name, kind and forms (FieldForm{} for a form a tool does not take).
Field option(const char* name, FieldKind kind, FieldForm one, FieldForm lists);

// A run's fields, in the order of --help; the tools' own tables are
// viewFields() (view/view_fields.h) and scanFields() (scan/scan_fields.h).
const std::vector<Field>& runFields();
// The row of `name` ("--density") in `table`; nullptr when there is none.
const Field* fieldNamed(const std::vector<Field>& table, const std::string& name);
// The names a field's value may take, "none, up, down", for messages.
std::string choiceText(const Field& field);
