#include "scan/scan_program.h"

#include <atomic>
#include <csignal>
#include <memory>

#include "io/exit_codes.h"
#include "io/messages.h"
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

ScanJob jobFor(const ScanOptions& options) {
  ScanJob job;
  job.plan =
      ScanPlan(options.densities, options.biases, options.sizes, options.runs, options.firstSecond);
  job.steps = options.steps;
  job.runs = shardOf(job.plan.runCount(), options.shard, options.shardCount);
  job.threads = options.threads;
  job.series = options.series.has_value();
  job.chartedDensities = options.svg ? chartedDensities(options.densities.size())
                                     : std::vector<bool>(options.densities.size(), false);
  return job;
}

// The scan's outputs: the runs table, the series and the picture. Each is
// opened, and so checked, before the first run; error() says what failed.
class ScanOutputs {
 public:
  bool open(const ScanOptions& options, const ScanJob& job) {
    table_ = std::make_unique<OutputFile>(options.table);
    if (!table_->ok()) return failed(*table_);
    if (options.series) {
      series_ = std::make_unique<OutputFile>(*options.series);
      if (!series_->ok()) return failed(*series_);
    }
    if (options.svg) {
      svg_ = std::make_unique<OutputFile>(*options.svg);
      if (!svg_->ok()) return failed(*svg_);
      picture_ = std::make_unique<ScanPicture>(job.plan, job.steps);
    }
    return written(*table_, runsTableHeader()) &&
           (!series_ || written(*series_, seriesTableHeader()));
  }

  // Writes a run's lines as it finishes, in run order.
  bool add(FinishedRun& run) {
    if (!written(*table_, run.tableRow)) return false;
    if (series_ && !written(*series_, run.seriesRows)) return false;
    if (picture_) picture_->add(run.result);
    return true;
  }

  // The picture, drawn once every run is in.
  bool finish(const std::string& caption) {
    return !picture_ || written(*svg_, picture_->render(caption));
  }

  // Puts the outputs in place. The table last: on standard output it is out
  // already, and an output that fails to land drops the ones not yet in place.
  bool commit() {
    for (OutputFile* output : {svg_.get(), series_.get(), table_.get()}) {
      if (output != nullptr && !output->commit()) return failed(*output);
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool written(OutputFile& output, const std::string& text) {
    return output.write(text) || failed(output);
  }
  bool failed(const OutputFile& output) {
    error_ = output.error();
    return false;
  }

  std::unique_ptr<OutputFile> table_;
  std::unique_ptr<OutputFile> series_;
  std::unique_ptr<OutputFile> svg_;
  std::unique_ptr<ScanPicture> picture_;
  std::string error_;
};

ScanEnd runWithProgress(const ScanOptions& options, const ScanJob& job, ScanOutputs& outputs) {
  ProgressBar bar(job.runs.size(), !options.quiet && standardErrorIsTerminal());
  const ScanEnd end = runScan(
      job, [&outputs](FinishedRun& run) { return outputs.add(run); },
      [&bar](std::uint64_t done) { bar.update(done); }, interrupted);
  bar.finish();
  return end;
}

int interruptedStatus() {
  say(scanProgram, "interrupted, no output written");
  return stopSignal.load() == SIGTERM ? exitBySignal(SIGTERM) : exitInterrupted;
}

}  // namespace

int runScanProgram(const ScanOptions& options) {
  const StopSignals signals;
  const ScanJob job = jobFor(options);
  ScanOutputs outputs;
  if (!outputs.open(options, job)) return refuse(scanProgram, outputs.error());
  const ScanEnd end = runWithProgress(options, job, outputs);
  if (end == ScanEnd::interrupted) return interruptedStatus();
  if (end == ScanEnd::stopped || !outputs.finish(caption(options, job.plan, job.runs)) ||
      !outputs.commit()) {
    return refuse(scanProgram, outputs.error());
  }
  return exitDone;
}
