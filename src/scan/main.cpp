// nelvar-scan: runs the lattice gas over densities, biases, sizes and seeds
// on every core, and writes the runs as CSV tables and a picture.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "io/exit_codes.h"
#include "io/input_file.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "io/tool_start.h"
#include "model/plane_engines.h"
#include "scan/scan_options.h"
#include "scan/scan_program.h"

namespace {

// --recover FOLDER: one line for each commit found there; 0 when each was
// finished or undone, 2 when one is left (another machine's, or under way).
int recover(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
  if (error || !std::filesystem::is_directory(canonical, error)) {
    return refuse(scanProgram, "--recover " + displayName(folder) + ": " +
                                   (error ? error.message() : "Not a directory"));
  }
  const std::vector<std::string> lines = recoverCommits(canonical.string());
  if (lines.empty()) say(scanProgram, displayName(folder) + ": no unfinished commit");
  bool left = false;
  for (const std::string& line : lines) {
    say(scanProgram, line);
    left = left || line.rfind("recovered ", 0) != 0;
  }
  return left ? exitRefused : exitDone;
}

}  // namespace

int main(int argc, char** argv) {
  startTool();
  setCommitProgram(scanProgram);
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
  if (options.recover) return recover(*options.recover);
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
