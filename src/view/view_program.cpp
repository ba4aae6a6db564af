#include "view/view_program.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "io/exit_codes.h"
#include "io/input_file.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "io/output_place.h"
#include "io/system.h"
#include "model/bit_planes.h"
#include "model/compact_lattice.h"
#include "rare/stage_file.h"
#include "view/animation.h"
#include "view/page.h"
#include "view/picture.h"
#include "view/replay.h"
#include "view/report_reader.h"
#include "view/run_program.h"
#include "view/still_picture.h"

namespace {

// Longer than any report nelvar writes (about 9 KB, 12 KB with CR LF line
// ends and the widest numbers); anything longer is refused unread.
constexpr std::size_t largestReport = 1 << 15;

int fail(const std::string& message) { return refuse(viewProgram, message); }

// The seed search runs on every core this process may use, and no more.
unsigned searchThreads() { return static_cast<unsigned>(usableCores()); }

// Pictures, pages and GIFs are made only of runs that the replay confirms.
int notNelvars(const std::string& making, const Verdict& verdict) {
  say(viewProgram, "cannot " + making + " a run that is not nelvar's: " + verdict.message);
  return exitMismatch;
}

enum class Kind { picture, page, animation, still };

// The endings nelvar-view writes and what each writes: the one list that
// both the choice and the refusal of any other ending read.
const std::vector<std::string> endings = {".svg", ".html", ".htm", ".gif", ".png"};
constexpr Kind kindOfEnding[] = {Kind::picture, Kind::page, Kind::page, Kind::animation,
                                 Kind::still};

// What the output is, by its ending; standard output, a device or a FIFO
// without one takes the picture. A file whose ending no writer knows has none.
std::optional<Kind> kindOf(const std::optional<std::string>& output) {
  if (!output) return Kind::picture;
  const int ending = endingOf(*output, endings);
  if (ending >= 0) return kindOfEnding[ending];
  if (writesAFile(*output)) return std::nullopt;
  return Kind::picture;
}

std::optional<Report> load(const std::string& path, std::string& error) {
  const std::optional<std::string> text = readBounded(path, largestReport, error);
  if (!text) return std::nullopt;
  return readReport(displayName(path), *text, error);
}

int check(const std::vector<std::string>& inputs) {
  int status = exitDone;
  for (const std::string& path : inputs) {
    std::string error;
    const std::optional<Report> report = load(path, error);
    if (!report) {
      status = fail(error);
      continue;
    }
    const Verdict verdict = checkReport(*report, searchThreads());
    std::cout << verdict.message << '\n';
    if (!verdict.run && status == exitDone) status = exitMismatch;
  }
  std::cout.flush();
  return std::cout ? status : fail("cannot write to standard output");
}

// A run from its parameters, as a page, a GIF or a PNG.
int playFromParameters(const RunOptions& run, const std::optional<std::string>& output,
                       std::optional<Kind> kind) {
  if (!output || kind == Kind::picture)
    return fail("a run from --second is written with -o FILE.html, -o FILE.gif or -o FILE.png");
  if (!kind) return fail(unknownEnding("-o", *output, endings));
  const RunOutput what = kind == Kind::page        ? RunOutput::page
                         : kind == Kind::animation ? RunOutput::animation
                                                   : RunOutput::still;
  return playRun(run, what, *output);
}

// A stage file of nelvar-scan --ffs --ffs-dir: the first state it kept, at
// its interface, as a PNG (the nucleus at the critical size, from the stage
// that reached the first interface past lambda*).
int drawKeptState(const std::string& path, const std::string& output) {
  std::string error;
  const std::optional<std::string> bytes = readBounded(path, largestStageFileBytes, error);
  if (!bytes) return fail(error);
  const std::optional<StageRecord> record = decodedStage(*bytes, error);
  if (!record) return fail(displayName(path) + ": " + error);
  const RunSettings& settings = record->point.settings;
  if (record->kept.empty()) return fail(displayName(path) + ": the stage kept no state");
  if (settings.rows < 1 || settings.cols < 1 ||
      std::int64_t{settings.rows} * settings.cols > largestRunSites ||
      record->kept.front().planes.size() !=
          PlaneShape::of(settings.rows, settings.cols).wordCount())
    return fail(displayName(path) + ": damaged: its state is not of its torus");
  CompactLattice torus(settings, std::uint64_t{0});
  torus.restartFrom(record->kept.front().planes, 0);
  OutputFile out(output);
  if (!writeStillPicture(packedStateOf(torus), settings.rows, settings.cols, defaultSitePixels, out,
                         error))
    return fail(error);
  return out.commit() ? exitDone : fail(out.error());
}

bool isStageFile(const std::vector<std::string>& inputs) {
  return inputs.size() == 1 && endingOf(inputs.front(), {".ffs"}) == 0;
}

}  // namespace

int runViewProgram(const ViewOptions& options) {
  std::vector<std::string> inputs = options.inputs;
  const std::optional<std::string>& output = options.output;
  const bool checking = options.check;
  const std::optional<Kind> kind = kindOf(output);
  if (kind == Kind::animation && !animationAvailable)
    return fail("this build has no GIF support (made without giflib); -o FILE.html plays the run");
  if (kind == Kind::still && !stillPictureAvailable)
    return fail("this build has no PNG support (made without libpng); -o FILE.html plays the run");
  if (options.run) return playFromParameters(*options.run, output, kind);
  if (inputs.empty()) {
    if (standardInputIsTerminal()) {
      return fail(
          "no report named, and standard input is a terminal: name a report file, or pipe one "
          "in, as in: nelvar-dense </dev/null | nelvar-view -o run.svg, or in a build folder: "
          "build/dense/nelvar </dev/null | build/nelvar-view -o run.svg (see --help)");
    }
    inputs.push_back("-");
  }
  if (checking) return check(inputs);
  if (output && isOneOfTheInputs(*output, inputs))
    return fail("will not write " + displayName(*output) + ": it is one of the inputs");
  if (!kind) return fail(unknownEnding("-o", *output, endings));
  if (kind == Kind::still && isStageFile(inputs)) return drawKeptState(inputs.front(), *output);
  if (kind == Kind::still)
    return fail(
        "-o FILE.png draws one state of a run from --second S, or of a stage file "
        "FILE.ffs of nelvar-scan --ffs (see --help)");
  std::vector<Report> reports;
  for (const std::string& path : inputs) {
    std::string error;
    std::optional<Report> report = load(path, error);
    if (!report) return fail(error);
    reports.push_back(std::move(*report));
  }
  std::string error;
  std::vector<std::string> notes;
  std::optional<std::vector<Report>> kept = oneOfEachRun(std::move(reports), notes, error);
  for (const std::string& note : notes) sayNote(viewProgram, note);
  if (!kept) return fail(error);

  if (kind == Kind::picture) {
    // Each search already uses every core, so the reports go one by one.
    for (const Report& report : *kept) {
      const Verdict verdict = checkReport(report, searchThreads());
      if (!verdict.run) return notNelvars("draw", verdict);
    }
    OutputFile out(output.value_or("-"));
    out.write(renderPicture(*kept));
    return out.commit() ? exitDone : fail(out.error());
  }
  if (kept->size() != 1) return fail("a page or a GIF plays one run; name one report");
  const Verdict verdict = checkReport(kept->front(), searchThreads());
  if (!verdict.run) return notNelvars("play", verdict);
  OutputFile out(*output);
  if (kind == Kind::page) {
    out.write(renderPage(kept->front(), *verdict.run));
  } else if (!writeAnimation(*verdict.run, out, error)) {
    return fail(error);
  }
  return out.commit() ? exitDone : fail(out.error());
}
