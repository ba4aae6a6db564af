#include "view/view_options.h"

#include <CLI/CLI.hpp>

#include "io/input_file.h"

const char* const viewUsage =
    "usage: nelvar-view [-o FILE] [REPORT ...]\n"
    "       nelvar-view --check REPORT ...\n"
    "\n"
    "Reads saved nelvar reports (standard input when none is named, or for \"-\").\n"
    "\n"
    "  -o FILE.svg   one picture of the reports: the first one's initial and final\n"
    "                lattice, the net current per step of each with their mean, the\n"
    "                departures in favoured and unfavoured directions and the\n"
    "                autocorrelation against the shift (also without -o, on\n"
    "                standard output)\n"
    "  -o FILE.html  a self-contained page that plays the run of one report\n"
    "  -o FILE.gif   an animated GIF of the run of one report (in builds with giflib)\n"
    "  --check       find the clock second of each report and replay its run: one\n"
    "                line per report, exit status 1 when a line differs\n"
    "  -h, --help    show this help\n"
    "\n"
    "A report fixes its clock second modulo 2^31, so --check names two: S and\n"
    "S + 2^31 give the same run. Outputs are replaced only when all went well.\n"
    "Exit status: 0 on success, 1 when a report is not nelvar's run of any second,\n"
    "2 when an input is not a well-formed nelvar report or a file cannot be read\n"
    "or written.\n";

ViewParse parseViewOptions(int argc, const char* const* argv, ViewOptions& options,
                           std::string& text) {
  // The page of help is our own; CLI11 only reads the command line.
  CLI::App app("nelvar-view", "nelvar-view");
  app.set_help_flag();
  bool help = false;
  std::string output;
  app.add_flag("-h,--help", help);
  app.add_flag("--check", options.check);
  app.add_option("-o", output);
  app.add_option("reports", options.inputs);
  // Unknown options are collected, so that the message can name the first.
  app.allow_extras();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const bool missingFile = std::string(error.what()).find("-o") != std::string::npos;
    text = (missingFile ? std::string("-o needs a file name") : std::string(error.what())) +
           " (see --help)";
    return ViewParse::refused;
  }
  if (help) {
    text = viewUsage;
    return ViewParse::help;
  }
  // What CLI11 leaves is an unknown option, or "--" and the names after it.
  const std::vector<std::string> remaining = app.remaining();
  for (std::size_t k = 0; k < remaining.size(); ++k) {
    if (remaining[k] == "--") {
      options.inputs.insert(options.inputs.end(), remaining.begin() + static_cast<long>(k) + 1,
                            remaining.end());
      break;
    }
    text = "unknown option " + displayName(remaining[k]) + " (see --help)";
    return ViewParse::refused;
  }
  if (app.count("-o") != 0) options.output = output;
  if (options.check && options.output) {
    text = "--check writes no file; leave out -o";
    return ViewParse::refused;
  }
  return ViewParse::run;
}
