#include "scan/scan_program.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>

#include "io/output_file.h"
#include "io/system.h"
#include "scan/progress_bar.h"
#include "scan/scan_picture.h"
#include "scan/scan_runner.h"
#include "scan/tables.h"

namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

extern "C" void onStopSignal(int signal) {
  stopSignal.store(signal);
  interrupted.store(true);
}

// Catches Ctrl-C and termination requests while it lives, so that the
// outputs are dropped instead of left half-written. A reader that goes away
// (`nelvar-scan | head`) becomes a failed write rather than a silent death
// that would leave the temporaries of the other outputs behind; Windows has
// no SIGPIPE, a write there fails anyway. std::signal, as Windows has no
// sigaction.
class StopSignals {
 public:
  StopSignals()
      : savedInterrupt_(std::signal(SIGINT, onStopSignal)),
        savedTerminate_(std::signal(SIGTERM, onStopSignal)) {
#ifdef SIGPIPE
    savedPipe_ = std::signal(SIGPIPE, SIG_IGN);
#endif
  }
  ~StopSignals() {
    restore(SIGINT, savedInterrupt_);
    restore(SIGTERM, savedTerminate_);
#ifdef SIGPIPE
    restore(SIGPIPE, savedPipe_);
#endif
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  using Handler = void (*)(int);

  static void restore(int signal, Handler saved) {
    if (saved != SIG_ERR) std::signal(signal, saved);
  }

  Handler savedInterrupt_ = SIG_DFL;
  Handler savedTerminate_ = SIG_DFL;
  Handler savedPipe_ = SIG_DFL;
};

int refuse(const std::string& message) {
  std::cerr << "nelvar-scan: " << message << '\n';
  return exitRefused;
}

std::string caption(const ScanOptions& options, const ScanPlan& plan, const RunRange& runs) {
  std::string text = std::to_string(runs.size()) + " runs of " + std::to_string(options.steps) +
                     " steps, " + std::to_string(options.runs) + " per point from second " +
                     std::to_string(options.firstSecond);
  if (options.shardCount > 1) {
    text += ", share " + std::to_string(options.shard) + " of " +
            std::to_string(options.shardCount) + " (" + std::to_string(runs.begin) + " to " +
            std::to_string(runs.end) + " of " + std::to_string(plan.runCount()) + ")";
  }
  return text;
}

}  // namespace

int runScanProgram(const ScanOptions& options) {
  const StopSignals signals;
  ScanJob job;
  job.plan =
      ScanPlan(options.densities, options.biases, options.sizes, options.runs, options.firstSecond);
  job.steps = options.steps;
  job.runs = shardOf(job.plan.runCount(), options.shard, options.shardCount);
  job.threads = options.threads;
  job.series = options.series.has_value();
  job.chartedDensities = options.svg ? chartedDensities(options.densities.size())
                                     : std::vector<bool>(options.densities.size(), false);

  // Every output is opened, and so checked, before the first run.
  OutputFile table(options.table);
  if (!table.ok()) return refuse(table.error());
  std::unique_ptr<OutputFile> series;
  if (options.series) {
    series = std::make_unique<OutputFile>(*options.series);
    if (!series->ok()) return refuse(series->error());
  }
  std::unique_ptr<OutputFile> svg;
  std::unique_ptr<ScanPicture> picture;
  if (options.svg) {
    svg = std::make_unique<OutputFile>(*options.svg);
    if (!svg->ok()) return refuse(svg->error());
    picture = std::make_unique<ScanPicture>(job.plan, job.steps);
  }

  std::string failure;
  const auto written = [&failure](OutputFile& output, const std::string& text) {
    if (output.write(text)) return true;
    failure = output.error();
    return false;
  };
  if (!written(table, runsTableHeader())) return refuse(failure);
  if (series && !written(*series, seriesTableHeader())) return refuse(failure);

  ProgressBar bar(job.runs.size(), !options.quiet && standardErrorIsTerminal());
  const ScanEnd end = runScan(
      job,
      [&](FinishedRun& run) {
        if (!written(table, run.tableRow)) return false;
        if (series && !written(*series, run.seriesRows)) return false;
        if (picture) picture->add(run.result);
        return true;
      },
      [&bar](std::uint64_t done) { bar.update(done); }, interrupted);
  bar.finish();

  if (end == ScanEnd::interrupted) {
    std::cerr << "nelvar-scan: interrupted, no output written\n";
    return stopSignal.load() == SIGTERM ? 128 + SIGTERM : exitInterrupted;
  }
  if (end == ScanEnd::stopped) return refuse(failure);
  if (picture && !written(*svg, picture->render(caption(options, job.plan, job.runs)))) {
    return refuse(failure);
  }
  // The table last: on standard output it is out already, and an output
  // that fails to land drops the ones not yet in place.
  for (OutputFile* output : {svg.get(), series.get(), &table}) {
    if (output != nullptr && !output->commit()) return refuse(output->error());
  }
  return exitDone;
}
