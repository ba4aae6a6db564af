#include "view/view_options.h"

#include "io/program_options.h"

namespace {

const ProgramOptions::Page page = {
    "nelvar-view [-o FILE] [REPORT ...]\n"
    "nelvar-view --check REPORT ...",
    "Reads saved nelvar reports (standard input when none is named, or for \"-\").",
    "A report fixes its clock second modulo 2^31, so --check names two: S and\n"
    "S + 2^31 give the same run. Outputs are replaced only when all went well.\n"
    "Exit status: 0 on success, 1 when a report is not nelvar's run of any second,\n"
    "2 when an input is not a well-formed nelvar report or a file cannot be read\n"
    "or written.\n"};

}  // namespace

ViewParse parseViewOptions(int argc, const char* const* argv, ViewOptions& options,
                           std::string& text) {
  ProgramOptions line(viewProgram, page);
  // One option, three outputs: the help gives each its own row.
  line.addValue("-o", "FILE", "");
  line.addHelpRow("-o FILE.svg",
                  "one picture of the reports: the first one's initial and final lattice, the "
                  "net current per step of each with their mean, the departures in favoured and "
                  "unfavoured directions and the autocorrelation against the shift (also "
                  "without -o, on standard output)");
  line.addHelpRow("-o FILE.html", "a self-contained page that plays the run of one report");
  line.addHelpRow("-o FILE.gif",
                  "an animated GIF of the run of one report (in builds with giflib)");
  line.addFlag("--check",
               "find the clock second of each report and replay its run: one line per report, "
               "exit status 1 when a line differs");
  line.takeOperands();
  switch (line.read(argc, argv, text)) {
    case ProgramOptions::Outcome::help:
      return ViewParse::help;
    case ProgramOptions::Outcome::refused:
      return ViewParse::refused;
    case ProgramOptions::Outcome::run:
      break;
  }
  options.output = line.value("-o");
  options.check = line.flag("--check");
  options.inputs = line.operands();
  if (options.check && options.output) {
    text = "--check writes no file; leave out -o";
    return ViewParse::refused;
  }
  return ViewParse::run;
}
