// nelvar-scan: runs the lattice gas over densities, biases, sizes and seeds
// on every core, and writes the runs as CSV tables and a picture.
#include <iostream>
#include <string>

#include "io/exit_codes.h"
#include "io/messages.h"
#include "io/tool_start.h"
#include "model/plane_engines.h"
#include "scan/scan_options.h"
#include "scan/scan_program.h"

int main(int argc, char** argv) {
  startTool();
  ScanOptions options;
  std::string text;
  switch (parseScanOptions(argc, argv, options, text)) {
    case ParseOutcome::help:
      std::cout << text;
      std::cout.flush();
      return std::cout ? exitDone : exitRefused;
    case ParseOutcome::refused:
      return refuse(scanProgram, text);
    case ParseOutcome::run:
      break;
  }
  std::string engineError;
  if (!usePlaneEngineOfEnvironment(engineError)) return refuse(scanProgram, engineError);
  for (const std::string& note : options.notes) sayNote(scanProgram, note);
  // The onset times shape the phase table and the picture alone: given
  // without either, they would be dropped without a word.
  if (!options.onsetTimes.empty() && !options.output(ScanOutput::phase) &&
      !options.output(ScanOutput::svg)) {
    sayNote(scanProgram, "--onset-times: only --phase and --svg read them, and neither is written");
  }
  if (options.ratesAt && !options.output(ScanOutput::rates)) {
    sayNote(scanProgram, "--rates-at: only --rates reads it, and it is not written");
  }
  return runTool(scanProgram, [&options] { return runScanProgram(options); });
}
