/*
 * Checks that a requested picture, animation or page stays within its size bound, then steps the
 * run and writes it. The check works from the options alone and comes before the output is opened
 * or a step is taken, so a refusal costs no work. A still needs only the state at one step, while
 * a page and a GIF first record all the kept states in memory. Helpers that check report by
 * string, where empty means that the request fits.
 */
#include "view/run_program.h"

#include "io/exit_codes.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "io/progress_bar.h"
#include "io/stop_signals.h"
#include "io/system.h"
#include "view/animation.h"
#include "view/run_page.h"
#include "view/still_picture.h"

namespace {

int fail(const std::string& message) { return refuse(viewProgram, message); }

// The --every that keeps at most `states` states, or 0 when even two are too many.
std::int64_t everyFitting(std::int64_t steps, std::int64_t states) {
  // n states span n - 1 intervals, so this is steps / (n - 1) rounded up. For 1000 steps and 4
  // states it gives 1002 / 3 = 334, with states at 0, 334, 668 and 1000; 333 would need a fifth.
  // Fewer than two states would make the divisor zero or negative.
  if (states < 2) return 0;
  return (steps + states - 2) / (states - 1);
}

// `perState` units of `limit` per state kept; the message names the bound.
std::string overStates(const RunOptions& run, std::int64_t perState, std::int64_t limit,
                       const std::string& bound) {
  const RunRequest& request = run.request;
  const std::int64_t states = recordedStateCount(request.steps, request.every);
  // Dividing the limit instead of multiplying the states avoids overflow and gives the same
  // answer. A 1024 x 1024 page has 2^20 sites, so 2^27 / 2^20 = 128 states fit.
  if (states <= limit / perState) return "";
  const std::int64_t every = everyFitting(request.steps, limit / perState);
  std::string message = bound + "; " + std::to_string(states) + " states (--every " +
                        std::to_string(request.every) + ") of this run would pass it: ";
  if (every == 0) return message + "even its first and last state would; name a smaller --size";
  return message + "--every " + std::to_string(every) + " or more fits";
}

// Whether a picture of `rows` x `cols` sites at `site` pixels a site is
// within both bounds: its pixels, and each side's.
bool stillFits(const RunSettings& s, std::int64_t site) {
  // The first factor is widened so that the products are computed in 64 bits. The sides need their
  // own test: 10 x 300000 sites at 4 pixels is only 48 million pixels, but 1200000 pixels wide.
  return std::int64_t{s.rows} * s.cols * site * site <= stillPicturePixels &&
         std::int64_t{s.rows} * site <= stillPictureSide &&
         std::int64_t{s.cols} * site <= stillPictureSide;
}

std::string stillTooLarge(const RunOptions& run) {
  if (run.everyGiven) return "--every keeps states for a page or a GIF; a PNG shows one (--at)";
  const RunSettings& s = run.request.settings;
  const std::int64_t site = run.sitePixels.value_or(defaultSitePixels);
  if (stillFits(s, site)) return "";
  const std::string at = "a PNG has at most " + std::to_string(stillPicturePixels) +
                         " pixels, and " + std::to_string(stillPictureSide) + " a side";
  // If one pixel a site is too large, nothing fits. Past this test the countdown below must end at
  // 1 or more: 6000 x 6000 sites fail at 4 and 3 and fit at 2.
  if (!stillFits(s, 1)) return at + "; name a smaller --size";
  std::int64_t fits = site;
  while (!stillFits(s, fits)) --fits;
  return at + ": --site-pixels " + std::to_string(fits) + " fits";
}

}  // namespace

std::string tooLarge(const RunOptions& run, RunOutput kind) {
  // These two options only make sense for a still, so they are refused before any size is looked
  // at. When both are given, the message names --at.
  if (kind != RunOutput::still && (run.at || run.sitePixels))
    return std::string(run.at ? "--at" : "--site-pixels") +
           " draws one state as a PNG (-o FILE.png); a page or a GIF keeps every --every-th";
  const RunSettings& s = run.request.settings;
  switch (kind) {
    case RunOutput::page:
      return overStates(run, std::int64_t{s.rows} * s.cols, pageSiteStates,
                        "a page holds at most " + std::to_string(pageSiteStates) +
                            " site-states (states kept times sites, about 45 MB)");
    case RunOutput::animation: {
      const RunAnimationShape shape = RunAnimationShape::of(s.rows, s.cols);
      return overStates(run, std::int64_t{shape.width} * shape.height, animationPixels,
                        "a GIF has at most " + std::to_string(animationPixels) +
                            " pixels over all its frames of " + std::to_string(shape.width) +
                            " x " + std::to_string(shape.height));
    }
    case RunOutput::still:
      return stillTooLarge(run);
  }
  return "";
}

// Work (sites times steps) from which a run shows its progress: below it a
// run takes well under a second.
constexpr double progressWork = 2e8;

int playRun(const RunOptions& run, RunOutput kind, const std::string& output) {
  const std::string refusal = tooLarge(run, kind);
  if (!refusal.empty()) return fail(refusal);
  OutputFile out(output);
  if (!out.ok()) return fail(out.error());
  // Ctrl-C, kill or a closed terminal end the run and drop the output.
  const StopSignals signals;
  const RunSettings& s = run.request.settings;
  // A still stops at the step asked for with --at, or at the last one, and the progress bar counts
  // to that same number.
  const std::int64_t steps =
      kind == RunOutput::still ? run.at.value_or(run.request.steps) : run.request.steps;
  ProgressBar bar(
      static_cast<std::uint64_t>(steps),
      standardErrorIsTerminal() &&
          static_cast<double>(s.rows) * s.cols * static_cast<double>(steps) > progressWork,
      "steps");
  std::uint64_t done = 0;
  const StepWatcher onStep = [&](const StepCounts&) { bar.update(++done); };
  std::string error;
  bool written = true;
  if (kind == RunOutput::still) {
    const PackedState state = stateAfter(run.request, steps, onStep, &stopFlag());
    // Tested before the state is used, because a stop can end the stepping early and leave a state
    // from the wrong step.
    if (stopRequested()) return sayInterrupted(viewProgram);
    bar.finish();
    written = writeStillPicture(state, s.rows, s.cols, run.sitePixels.value_or(defaultSitePixels),
                                out, error);
  } else {
    const RecordedRun recorded = recordRun(run.request, onStep, &stopFlag());
    if (stopRequested()) return sayInterrupted(viewProgram);
    bar.finish();
    if (kind == RunOutput::page) {
      // Rendering has no error of its own, so `written` stays true and a failed write is left for
      // commit() to report.
      out.write(renderRunPage(recorded));
    } else {
      written = writeRunAnimation(recorded, out, error);
    }
  }
  if (!written) return fail(error);
  if (out.commit()) return exitDone;
  // A commit can also fail after a stop request, which is then reported as an interruption and not
  // as an output error.
  return stopRequested() ? sayInterrupted(viewProgram) : fail(out.error());
}
