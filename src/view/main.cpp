// nelvar-view: checks saved nelvar reports by replaying them, and draws them
// as an SVG picture, a page that plays the run or an animated GIF.
#include <iostream>
#include <string>

#include "io/exit_codes.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "io/tool_start.h"
#include "model/plane_engines.h"
#include "view/view_options.h"
#include "view/view_program.h"

int main(int argc, char** argv) {
  startTool();
  setCommitProgram(viewProgram);
  ViewOptions options;
  std::string text;
  switch (parseViewOptions(argc, argv, options, text)) {
    case ParseOutcome::help:
      std::cout << text;
      return std::cout.flush() ? exitDone : exitRefused;
    case ParseOutcome::refused:
      return refuse(viewProgram, text);
    case ParseOutcome::run:
      break;
  }
  std::string engineError;
  if (!usePlaneEngineOfEnvironment(engineError)) return refuse(viewProgram, engineError);
  return runTool(viewProgram, [&options] { return runViewProgram(options); });
}
