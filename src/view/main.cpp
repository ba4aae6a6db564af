// nelvar-view: turns saved nelvar reports into one SVG picture.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "input_file.h"
#include "output_file.h"
#include "picture.h"
#include "report_reader.h"

namespace {

constexpr int failure = 2;

constexpr const char* usage =
    "usage: nelvar-view [-o FILE.svg] [REPORT ...]\n"
    "\n"
    "Reads saved nelvar reports (standard input when none is named, or for \"-\")\n"
    "and writes one SVG picture of them to FILE.svg, or to standard output:\n"
    "the first report's initial and final lattice, the net current per step of\n"
    "every report with their mean, the departures in favoured and unfavoured\n"
    "directions and the autocorrelation against the shift.\n"
    "\n"
    "  -o FILE.svg   write the picture to FILE.svg (replaced only when all went well)\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status: 0 on success, 2 when an input is not a well-formed nelvar report\n"
    "or a file cannot be read or written.\n";

int fail(const std::string& message) {
  std::cerr << "nelvar-view: " << message << '\n';
  return failure;
}

// Longer than any report nelvar writes (about 9 KB, 12 KB with CR LF line
// ends and the widest numbers); anything longer is refused unread.
constexpr std::size_t largestReport = 1 << 15;

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> output;
  std::vector<std::string> inputs;
  bool onlyFiles = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      inputs.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << usage;
      return std::cout.flush() ? 0 : failure;
    } else if (arg == "-o") {
      if (k + 1 >= argc) return fail("-o needs a file name\n" + std::string(usage));
      output = argv[++k];
    } else {
      return fail("unknown option " + arg + "\n" + usage);
    }
  }
  if (inputs.empty()) inputs.push_back("-");

  std::vector<Report> reports;
  for (const std::string& path : inputs) {
    std::string error;
    const std::optional<std::string> text = readBounded(path, largestReport, error);
    if (!text) return fail(error);
    std::optional<Report> report = readReport(displayName(path), *text, error);
    if (!report) return fail(error);
    reports.push_back(std::move(*report));
  }

  if (output && isOneOfTheInputs(*output, inputs))
    return fail("will not write " + displayName(*output) + ": it is one of the inputs");
  OutputFile out(output.value_or("-"));
  out.write(renderPicture(reports));
  return out.commit() ? 0 : fail(out.error());
}
