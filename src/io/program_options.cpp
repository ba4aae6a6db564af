/*
 * Turns a command line into checked option values and operands, and builds the help text from the
 * same declarations. Options are declared first; each goes to CLI11 and into a record that points
 * at CLI11's option, so later checks and lookups read the parsed results through that record.
 * Reading then screens the raw arguments, lets CLI11 split them, and sorts what it left over
 * before testing each declared option. The first fault ends the reading with one line of text.
 * Values, flags and operands are meaningful only after a reading that ended in "run".
 */
#include "io/program_options.h"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "io/input_file.h"
#include "io/version.h"

namespace {

constexpr std::size_t helpWidth = 80;
// Longer labels do not widen the help column, so one long option cannot push every description to
// the right; help() puts such a label on a line of its own.
constexpr std::size_t widestLabel = 20;

// CLI11's names of an option with a short name too: "-q,--quiet".
std::string namesOf(const std::string& name, const std::string& shortName) {
  return shortName.empty() ? name : shortName + "," + name;
}

// A prefix test, so "FILE" and "FILE.csv" both count; it only picks the wording of refusals.
bool isFileName(const std::string& valueName) { return valueName.rfind("FILE", 0) == 0; }

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
  return text;
}

// `text` in lines of at most `width` characters, each after `indent`
// spaces but the first; a '\n' in `text` starts a new line.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width) {
  std::string out;
  // The caller has already filled the first line up to `indent`, so counting starts there and not
  // at 0.
  std::size_t column = indent;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == '\n') {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      ++start;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    const std::string word = text.substr(start, end - start);
    const bool lineStart = column == indent;
    // The 1 is the space before the word. With width 80 and column 74, a five-letter word ends at
    // 80 and stays, a six-letter one moves down. The first word of a line is never moved or split,
    // so an overlong word runs past the width.
    if (!lineStart && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    // Skips the one space that ended the word but leaves a '\n' in place, for the top of the loop
    // to turn into a line break.
    start = end < text.size() && text[end] == ' ' ? end + 1 : end;
  }
  return out;
}

}  // namespace

ProgramOptions::ProgramOptions(const char* program, Page page)
    : program_(program), page_(std::move(page)), app_(std::make_unique<CLI::App>("", program)) {
  app_->set_help_flag("-h,--help");
  // Whatever CLI11 does not know is checked here, to be named in our words.
  app_->allow_extras();
}

// Defined here because the header only forward-declares CLI::App, and unique_ptr needs the
// complete type to delete it.
ProgramOptions::~ProgramOptions() = default;

void ProgramOptions::addValue(const std::string& name, const std::string& value,
                              const std::string& help, const std::string& fallback,
                              const std::vector<std::string>& choices,
                              const std::string& shortName) {
  // Zero values and every repeat are accepted here and refused by
  // checkDeclared(), so that "-o --check" is a missing name, not a file
  // called --check, and each refusal is worded by us.
  CLI::Option* option = app_->add_option(namesOf(name, shortName))
                            ->expected(0, 1)
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // The option pointer is owned by app_, which lives as long as this object, so the record may
  // keep it.
  declared_.push_back({name, value, fallback, choices, shortName, option});
  addRow(declared_.back(), help);
}

void ProgramOptions::addFlag(const std::string& name, const std::string& help,
                             const std::string& shortName) {
  CLI::Option* option = app_->add_flag(namesOf(name, shortName))
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // The empty value name is what marks a record as a flag in the checks and in both listings.
  declared_.push_back({name, "", "", {}, shortName, option});
  addRow(declared_.back(), help);
}

void ProgramOptions::addVersion(const std::string& engine) {
  app_->set_version_flag("--version", versionText(program_, engine));
  hasVersion_ = true;
}

void ProgramOptions::addHelpRow(const std::string& label, const std::string& help) {
  rows_.push_back({label, help});
}

// Builds a label such as "-o, --output FILE". An option with empty help gets no row here, yet it
// is still parsed and still appears in optionList().
void ProgramOptions::addRow(const Declared& declared, const std::string& help) {
  if (help.empty()) return;
  const std::string label = (declared.shortName.empty() ? "" : declared.shortName + ", ") +
                            declared.name + (declared.valueName.empty() ? "" : " ") +
                            declared.valueName;
  rows_.push_back(
      {label, declared.fallback.empty() ? help : help + " (default: " + declared.fallback + ")"});
}

// Meant to be called once, after all declarations: operands are appended to operands_, which is
// not cleared here.
ParseOutcome ProgramOptions::read(int argc, const char* const* argv, std::string& text) {
  text.clear();  // the checks below tell a fault by a message
  if (argc == 2 && std::string(argv[1]) == listOptionsFlag) {
    text = optionList();
    return ParseOutcome::help;
  }
  // Has to look at the raw arguments before CLI11 takes "-q=yes" apart.
  if (!checkShortFlags(argc, argv, text)) return ParseOutcome::refused;
  try {
    // CLI11's help and version exceptions derive from ParseError, so their handlers must stay
    // ahead of the general one.
    app_->parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    text = help();
    return ParseOutcome::help;
  } catch (const CLI::CallForVersion& version) {
    text = version.what();
    return ParseOutcome::help;
  } catch (const CLI::ParseError&) {
    text = "cannot read the command line (see --help)";
    return ParseOutcome::refused;
  }
  if (!checkLeftovers(text) || !checkDeclared(text)) return ParseOutcome::refused;
  return ParseOutcome::run;
}

// CLI11 reads "-q=yes" as the flag -q and the flags "=", "y", ...: the value
// would come back as an unknown option "-=yes". Refused as --quiet=yes is.
bool ProgramOptions::checkShortFlags(int argc, const char* const* argv, std::string& error) const {
  for (int k = 1; k < argc; ++k) {
    const std::string item = argv[k];
    if (item == "--") return true;
    if (item.size() < 3 || item[0] != '-' || item[1] == '-' || item[2] != '=') continue;
    const std::string name = item.substr(0, 2);
    for (const Declared& declared : declared_) {
      // Options that take a value pass through, so only a flag written as "-q=..." is refused
      // here.
      if (declared.valueName.empty() && declared.shortName == name) {
        error = name + " takes no value";
        return false;
      }
    }
  }
  return true;
}

// What CLI11 leaves: unknown options, operands, and "--" with the names
// after it, which are operands whatever they look like.
bool ProgramOptions::checkLeftovers(std::string& error) {
  bool afterDashes = false;
  for (const std::string& item : app_->remaining()) {
    if (!afterDashes && item == "--") {
      afterDashes = true;
    } else if (!afterDashes && item.size() > 1 && item[0] == '-') {
      error = unknownOption(item);
      return false;
    } else {
      operands_.push_back(item);
    }
  }
  // Tested after the loop, so an unknown option is reported even when an unexpected operand comes
  // before it.
  if (!takesOperands_ && !operands_.empty()) {
    error = "unexpected argument '" + displayName(operands_.front()) + "': " + program_ +
            " takes only options (see --help)";
    return false;
  }
  return true;
}

// Reports the first fault in order of declaration, not of the command line. `error` must be empty
// on entry, since a nonempty one is taken as a fault.
bool ProgramOptions::checkDeclared(std::string& error) const {
  for (const Declared& declared : declared_) {
    const std::vector<std::string>& given = declared.option->results();
    const std::size_t count = declared.option->count();
    if (declared.valueName.empty()) {
      // CLI11 stores "true" for a bare flag and the text of --flag=TEXT; for an
      // option, "" when its value is missing or empty.
      if (std::any_of(given.begin(), given.end(), [](const std::string& g) { return g != "true"; }))
        error = declared.name + " takes no value";
    } else if (count > 1 && declared.valueName == "LIST") {
      // Shows the repeated values merged: "a" and "b" given separately are suggested back as
      // "a,b".
      error = declared.name + " takes one list: give it once, as in " + declared.name + " " +
              joined(given, ",");
    } else if (count > 1) {
      error = declared.name +
              (isFileName(declared.valueName) ? " names one file" : " takes one value") +
              "; give it once";
    } else if (count == 1 && given.front().empty()) {
      error = declared.name + " needs " +
              (isFileName(declared.valueName) ? "a file name"
               : declared.valueName == "LIST" ? "a list"
                                              : "a value") +
              " (see --help)";
    }
    if (!error.empty()) return false;
  }
  return true;
}

// Suggests long names only. The message drops anything from '=' on, so "--densty=3" is shown as
// "--densty"; an empty result from closestName() leads to the --help hint instead.
std::string ProgramOptions::unknownOption(const std::string& given) const {
  std::vector<std::string> names = {"--help"};
  if (hasVersion_) names.push_back("--version");
  for (const Declared& declared : declared_) names.push_back(declared.name);
  const std::string best = closestName(given, names);
  const std::string what = "unknown option " + displayName(given.substr(0, given.find('=')));
  return best.empty() ? what + " (see --help)" : what + " (did you mean " + best + "?)";
}

// Looks up by long name only. The pointer goes into declared_, so declaring another option may
// invalidate it.
const ProgramOptions::Declared* ProgramOptions::find(const std::string& name) const {
  for (const Declared& declared : declared_)
    if (declared.name == name) return &declared;
  return nullptr;
}

// checkDeclared() has refused repeats and empty values, so the front result is the only one. An
// undeclared name gives nothing, just like an option with neither value nor fallback.
std::optional<std::string> ProgramOptions::value(const std::string& name) const {
  const Declared* declared = find(name);
  if (declared == nullptr) return std::nullopt;
  if (!declared->option->results().empty()) return declared->option->results().front();
  if (!declared->fallback.empty()) return declared->fallback;
  return std::nullopt;
}

bool ProgramOptions::flag(const std::string& name) const {
  const Declared* declared = find(name);
  return declared != nullptr && declared->option->count() != 0;
}

std::string ProgramOptions::help() const {
  // Works on a copy, so the closing rows are not added again on each call.
  std::vector<Row> rows = rows_;
  rows.push_back({"-h, --help", "show this help"});
  if (hasVersion_) rows.push_back({"--version", "show the version, the build type and the engine"});
  std::size_t column = 0;
  for (const Row& row : rows) column = std::max(column, std::min(row.label.size(), widestLabel));
  // Labels of 10 and 9 characters give column 14; the cap of 20 makes 24 the largest.
  column += 4;  // two spaces before the label, two after
  std::string text;
  std::size_t start = 0;
  while (start < page_.usage.size()) {
    const std::size_t end = std::min(page_.usage.find('\n', start), page_.usage.size());
    text += (start == 0 ? "usage: " : "       ") + page_.usage.substr(start, end - start) + "\n";
    start = end + 1;
  }
  text += "\n" + page_.about + "\n\n";
  for (const Row& row : rows) {
    std::string line = "  " + row.label;
    // `line` already holds the two leading spaces. At column 24 a 20-character label just fits (22
    // + 2), while one of 21 sends its description to the next line.
    line += line.size() + 2 > column ? "\n" + std::string(column, ' ')
                                     : std::string(column - line.size(), ' ');
    text += line + wrapped(row.help, column, helpWidth) + "\n";
  }
  return text + "\n" + page_.footer;
}

// Each name gets a line of its own with the same ending, as "-f NAME svg|html" and then "--format
// NAME svg|html".
std::string ProgramOptions::optionList() const {
  std::string text;
  for (const Declared& declared : declared_) {
    std::string rest = declared.valueName.empty() ? "" : " " + declared.valueName;
    for (std::size_t k = 0; k < declared.choices.size(); ++k)
      rest += (k == 0 ? " " : "|") + declared.choices[k];
    if (!declared.shortName.empty()) text += declared.shortName + rest + "\n";
    text += declared.name + rest + "\n";
  }
  text += "-h\n--help\n";
  return hasVersion_ ? text + "--version\n" : text;
}
