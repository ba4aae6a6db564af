// The field tables against their consumers: each tool's --help and option
// list show every row with its default and names, a default given on the
// command line reads as the default not given, the names of an enumerated
// field are the ones its reader takes, and the key columns are the runs
// table's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "io/program_options.h"
#include "io/run_fields.h"
#include "io/run_options.h"
#include "scan/run_columns.h"
#include "scan/scan_fields.h"
#include "scan/scan_options.h"
#include "view/view_fields.h"
#include "view/view_options.h"

namespace {

// One tool: its tables, the form it takes them in, and its parser's outcome
// and text for a command line (after the program's name).
struct Tool {
  const char* name;
  std::vector<const std::vector<Field>*> tables;
  // Picks the half of each Field that formOf hands back: the lists form for a tool that scans, the
  // single form for one run.
  RunValues values;
  // Takes the arguments without the program's name. The returned text is what two command lines
  // are compared by; the outcome and the message come back through the references.
  std::vector<std::string> (*describe)(const std::vector<std::string>&, ParseOutcome&,
                                       std::string&);
};

// The pointers borrow the text of `arguments`, so that vector must outlive the result and stay
// unchanged while the parser reads it. No null pointer closes the list; callers pass its size as
// argc.
std::vector<const char*> argvOf(const char* program, const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {program};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return argv;
}

// Windows of 200 + 100 and 30 + 60 steps give "200+100 30+60 ", so a change in number, order or
// split shows in the text.
std::string windowsOf(const std::vector<RunWindow>& windows) {
  std::string text;
  for (const RunWindow& w : windows)
    text += std::to_string(w.warmup) + "+" + std::to_string(w.measure) + " ";
  return text;
}

// What the parser made of the line, as text to compare; the outcome and
// its message in `outcome` and `text`.
std::vector<std::string> scanRead(const std::vector<std::string>& arguments, ParseOutcome& outcome,
                                  std::string& text) {
  const std::vector<const char*> argv = argvOf(scanProgram, arguments);
  ScanOptions o;
  outcome = parseScanOptions(static_cast<int>(argv.size()), argv.data(), o, text);
  std::ostringstream out;
  for (const double d : o.densities) out << d << ' ';
  for (const double b : o.biases) out << b << ' ';
  for (const TorusSize& s : o.sizes) out << nameOf(s) << ' ';
  for (const Start s : o.starts) out << nameOf(s) << ' ';
  out << windowsOf(o.windows) << o.steps << ' ' << nameOf(o.choices.fill) << ' '
      << nameOf(o.choices.generator) << ' ' << nameOf(o.choices.ramp) << ' ' << o.runs << ' '
      << o.firstSecond << ' ' << o.shard << '/' << o.shardCount;
  return {out.str()};
}

// Unlike scanRead, this puts a second and an output file in front of the tested arguments, so a
// single option can be tried on its own. A request for the help or the option list goes through as
// given; only the first argument is looked at for that.
std::vector<std::string> viewRead(const std::vector<std::string>& given, ParseOutcome& outcome,
                                  std::string& text) {
  std::vector<std::string> arguments = given;
  const bool help = !arguments.empty() && arguments[0].rfind("--", 0) == 0 &&
                    (arguments[0] == "--help" || arguments[0] == ProgramOptions::listOptionsFlag);
  // Must come before argvOf, since inserting moves the strings its pointers refer to.
  if (!help) arguments.insert(arguments.begin(), {"--second", "5", "-o", "run.html"});
  const std::vector<const char*> argv = argvOf(viewProgram, arguments);
  ViewOptions o;
  outcome = parseViewOptions(static_cast<int>(argv.size()), argv.data(), o, text);
  // Without a run there are no settings to print. The empty vector also differs from any run's
  // text, which is one element.
  if (!o.run) return {};
  const RunRequest& r = o.run->request;
  const RunSettings& s = r.settings;
  std::ostringstream out;
  out << s.density << ' ' << s.bias << ' ' << s.rows << 'x' << s.cols << ' ' << nameOf(s.fill)
      << ' ' << nameOf(s.generator) << ' ' << nameOf(s.start) << ' ' << r.steps << ' '
      << r.warmup.value_or(-1) << ' ' << r.second;
  return {out.str()};
}

const Tool tools[] = {
    {scanProgram, {&runFields(), &scanFields()}, RunValues::lists, scanRead},
    {viewProgram, {&runFields(), &viewFields()}, RunValues::one, viewRead},
};

// The result refers into `field`, so it lives as long as the field's table does.
const FieldForm& formOf(const Tool& tool, const Field& field) {
  return tool.values == RunValues::lists ? field.lists : field.one;
}

// The outcome starts as run, so a parser that never sets it fails the check below. Only the
// message is of use here; the values describe returns are dropped.
std::string text(const Tool& tool, const std::string& flag) {
  ParseOutcome outcome = ParseOutcome::run;
  std::string out;
  tool.describe({flag}, outcome, out);
  EXPECT_EQ(outcome, ParseOutcome::help) << tool.name << " " << flag;
  return out;
}

// The help without its wrapping: one blank between words.
std::string unwrapped(const std::string& help) {
  std::string out;
  std::istringstream words(help);
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

TEST(FieldTables, EveryRowIsInTheHelpAndTheOptionListWithItsDefaultAndNames) {
  for (const Tool& tool : tools) {
    const std::string help = unwrapped(text(tool, "--help"));
    // The added line break lets the first line be found like the others, by a pattern that begins
    // and ends with a line break and so matches whole lines only.
    const std::string listed = "\n" + text(tool, ProgramOptions::listOptionsFlag);
    for (const std::vector<Field>* table : tool.tables) {
      for (const Field& field : *table) {
        const FieldForm& form = formOf(tool, field);
        // A row this tool's form does not take has nothing to show in its help.
        if (!form.taken()) continue;
        // A flag without a value has an empty value text and gets no second blank. The value must
        // not be a null pointer, as its first character is read.
        std::string row =
            std::string(field.name) + (*form.value ? " " : "") + form.value + " " + form.help;
        if (!form.fallback.empty()) row += " (default: " + form.fallback + ")";
        EXPECT_NE(help.find(unwrapped(row)), std::string::npos) << tool.name << ": " << row;
        std::string line = "\n" + std::string(field.name) + (*form.value ? " " : "") + form.value;
        // Choices a, b and c after a flag add " a|b|c": a blank before the first, a bar before
        // each later one.
        for (std::size_t k = 0; k < field.choices.size(); ++k)
          line += (k == 0 ? " " : "|") + field.choices[k];
        EXPECT_NE(listed.find(line + "\n"), std::string::npos) << tool.name << ": " << line;
      }
    }
  }
}

// Each default is given alone, as FLAG=DEFAULT, and the values read are held against those of a
// line with no arguments. This catches a default in the table that the options themselves do not
// start from.
TEST(FieldTables, TheDefaultGivenReadsAsTheDefaultNotGiven) {
  for (const Tool& tool : tools) {
    ParseOutcome outcome = ParseOutcome::refused;
    std::string message;
    const std::vector<std::string> plain = tool.describe({}, outcome, message);
    ASSERT_EQ(outcome, ParseOutcome::run) << tool.name << ": " << message;
    for (const std::vector<Field>* table : tool.tables) {
      for (const Field& field : *table) {
        const FieldForm& form = formOf(tool, field);
        // --warmup and --measure choose the other form of the window, whatever their values.
        const bool window =
            field.name == std::string("--warmup") || field.name == std::string("--measure");
        if (form.fallback.empty() || window) continue;
        const std::string given = std::string(field.name) + "=" + form.fallback;
        EXPECT_EQ(tool.describe({given}, outcome, message), plain) << tool.name << " " << given;
        // The text alone is not enough: scanRead prints its options whatever the outcome, so a
        // refused line could still look like the defaults.
        EXPECT_EQ(outcome, ParseOutcome::run) << tool.name << " " << given << ": " << message;
      }
    }
  }
}

TEST(FieldTables, TheNamesOfAnEnumeratedFieldAreTheOnesItsReaderTakes) {
  // Counts the enumerated fields tried, one shared by both tools twice, so that the test cannot
  // pass by finding none.
  int enumerated = 0;
  for (const Tool& tool : tools) {
    for (const std::vector<Field>* table : tool.tables) {
      for (const Field& field : *table) {
        if (field.choices.empty() || !formOf(tool, field).taken()) continue;
        ++enumerated;
        ParseOutcome outcome = ParseOutcome::refused;
        std::string message;
        for (std::string choice : field.choices) {
          // NAME:SIZE names a family, nucleus:SIZE every nucleus.
          const std::size_t size = choice.find(":SIZE");
          // In "nucleus:SIZE" the colon is at 7, so the four letters from 8 on give way to "2" and
          // the parser sees "nucleus:2".
          if (size != std::string::npos) choice.replace(size + 1, 4, "2");
          tool.describe({std::string(field.name) + "=" + choice}, outcome, message);
          EXPECT_EQ(outcome, ParseOutcome::run) << tool.name << " " << field.name << " " << message;
        }
        // The refusal must list the same names as the table, so a name added to only one of them
        // shows up here.
        tool.describe({std::string(field.name) + "=none-of-them"}, outcome, message);
        EXPECT_EQ(outcome, ParseOutcome::refused);
        EXPECT_EQ(message,
                  std::string(field.name) + ": 'none-of-them' is not one of " + choiceText(field));
      }
    }
  }
  EXPECT_GT(enumerated, 0);
}

// Key columns are names parted by commas: "a,b" is checked as a and then b, and a field with an
// empty text has nothing to check. All rows count here, whether or not a tool takes them.
TEST(FieldTables, AFieldsKeyColumnsAreKeysOfTheRunsTable) {
  for (const std::vector<Field>* table : {&runFields(), &scanFields(), &viewFields()}) {
    for (const Field& field : *table) {
      std::istringstream names(field.keyColumns);
      for (std::string name; std::getline(names, name, ',');) {
        bool key = false;
        for (const RunColumn& column : runColumns())
          key = key || (column.key && column.name == name);
        EXPECT_TRUE(key) << field.name << ": " << name;
      }
    }
  }
}

}  // namespace
