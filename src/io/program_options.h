#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/closest_name.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

// What reading a command line comes to: run, show the help page, or refuse
// in one line.
enum class ParseOutcome { run, help, refused };

// How both tools read their command line: CLI11 splits it (--name=value,
// -ofile, "--"), this class checks it and says what is wrong as a person
// would ("unknown option --densty (did you mean --density?)"), never in the
// library's words, and writes the help page in one layout for both tools.
class ProgramOptions {
 public:
  struct Page {
    std::string usage;   // lines after "usage: ", one per way to call the program
    std::string about;   // what the program does, before the options
    std::string footer;  // after the options: exit statuses and the like
  };

  ProgramOptions(const char* program, Page page);
  ~ProgramOptions();
  ProgramOptions(const ProgramOptions&) = delete;
  ProgramOptions& operator=(const ProgramOptions&) = delete;

  // An option that takes one value, given at most once. `value` names the
  // value in the help (LIST, FILE.csv); a nonempty `fallback` is what the
  // program uses without the option, and the help says so. `choices` are
  // the names an enumerated value takes, for the shell's completion; a
  // nonempty `shortName` ("-q") is another name of the option, which
  // messages and value() still call by `name`.
  void addValue(const std::string& name, const std::string& value, const std::string& help,
                const std::string& fallback = "", const std::vector<std::string>& choices = {},
                const std::string& shortName = "");
  // An option without a value.
  void addFlag(const std::string& name, const std::string& help, const std::string& shortName = "");
  // A row of the help that no option of its own has (one option, several uses).
  void addHelpRow(const std::string& label, const std::string& help);
  // --version: the project's version, the build type and `engine`, the
  // sweep engine this process steps with.
  void addVersion(const std::string& engine);
  // Names that are not options are the program's operands (report files);
  // a program without operands refuses them.
  void takeOperands() { takesOperands_ = true; }

  // Reads the command line. On help, `text` is what to write: the help
  // page, the version, or (for `listOptionsFlag` alone, which the build's
  // shell completion reads) every option, one a line with its value's name
  // and, for an enumerated value, its names joined by '|';
  // when refused, one line saying what is wrong.
  ParseOutcome read(int argc, const char* const* argv, std::string& text);

  // After read(): the value given, or the fallback, or nothing.
  std::optional<std::string> value(const std::string& name) const;
  bool flag(const std::string& name) const;
  const std::vector<std::string>& operands() const { return operands_; }

  std::string help() const;

  static constexpr const char* listOptionsFlag = "--list-options";

 private:
  struct Row {
    std::string label;
    std::string help;
  };
  // One declared option; a flag has no value name.
  struct Declared {
    std::string name;
    std::string valueName;
    std::string fallback;
    std::vector<std::string> choices;
    std::string shortName;
    CLI::Option* option = nullptr;
  };

  void addRow(const Declared& declared, const std::string& help);
  bool checkShortFlags(int argc, const char* const* argv, std::string& error) const;
  bool checkLeftovers(std::string& error);
  bool checkDeclared(std::string& error) const;
  std::string unknownOption(const std::string& given) const;
  const Declared* find(const std::string& name) const;
  std::string optionList() const;

  const char* program_ = "";
  Page page_;
  std::unique_ptr<CLI::App> app_;
  std::vector<Row> rows_;
  std::vector<Declared> declared_;
  std::vector<std::string> operands_;
  bool takesOperands_ = false;
  bool hasVersion_ = false;
};

// One option's value through `parse(text, reason)`, which returns nothing and
// says why when the text is not a value; `out` keeps its value without the
// option. False with "NAME: reason" in `error`.
template <typename T, typename Parse>
bool readOption(const ProgramOptions& line, const std::string& name, Parse parse, T& out,
                std::string& error) {
  const std::optional<std::string> text = line.value(name);
  if (!text) return true;
  std::string reason;
  std::optional<T> value = parse(*text, reason);
  if (!value) {
    error = name + ": " + reason;
    return false;
  }
  out = std::move(*value);
  return true;
}
