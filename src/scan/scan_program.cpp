#include "scan/scan_program.h"

#include <memory>
#include <vector>

#include "io/exit_codes.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "io/output_place.h"
#include "io/progress_bar.h"
#include "io/stop_signals.h"
#include "io/system.h"
#include "scan/run_doubts.h"
#include "scan/runs_table.h"
#include "scan/scan_join.h"
#include "scan/scan_picture.h"
#include "scan/scan_runner.h"
#include "scan/scan_summary.h"
#include "scan/tables.h"

namespace {

// The endings of the files each output writes: the one list that the
// refusal of any other reads.
const std::vector<std::string> tableEndings = {".csv"};
const std::vector<std::string> pictureEndings = {".svg"};

std::string caption(const ScanOptions& options, const ScanPlan& plan, const RunRange& runs) {
  std::string text = std::to_string(runs.size()) + " runs of " +
                     std::to_string(plan.windows().front().steps()) + " steps, " +
                     std::to_string(options.runs) + " per point from second " +
                     std::to_string(options.firstSecond);
  if (options.shardCount > 1) {
    text += ", share " + std::to_string(options.shard) + " of " +
            std::to_string(options.shardCount) + " (" + std::to_string(runs.begin) + " to " +
            std::to_string(runs.end) + " of " + std::to_string(plan.runCount()) + ")";
  }
  return text;
}

// The scan's outputs: the runs table, the series, the tables computed from
// the runs table and the picture. Each is opened, and so checked, before the
// first run; error() says what failed.
class ScanOutputs {
 public:
  bool open(const ScanOptions& options, const ScanJob& job) {
    plan_ = &job.plan;
    threads_ = options.threads;
    onsetTimes_ = options.onsetTimes;
    const std::pair<const std::optional<std::string>*, std::unique_ptr<OutputFile>*> derived[] = {
        {&options.summary, &summary_}, {&options.phase, &phase_}, {&options.survival, &survival_}};
    const char* const names[] = {"--summary", "--phase", "--survival"};
    if (!opened("-o", options.table, tableEndings, table_)) return false;
    if (options.series && !opened("--series", *options.series, tableEndings, series_)) return false;
    for (std::size_t k = 0; k < std::size(derived); ++k) {
      const std::optional<std::string>& name = *derived[k].first;
      if (name && !opened(names[k], *name, tableEndings, *derived[k].second)) return false;
    }
    if (options.svg && !opened("--svg", *options.svg, pictureEndings, svg_)) return false;
    if (svg_ || summary_ || phase_ || survival_) {
      statistics_ = std::make_unique<ScanSummary>();
      reader_.readHeader(runsTableHeader());
    }
    return written(*table_, runsTableHeader()) &&
           (!series_ || written(*series_, seriesTableHeader()));
  }

  // Writes a run's lines as it finishes, in run order.
  bool add(FinishedRun& run) {
    const std::uint64_t point = plan_->pointOfRun(run.result.run);
    doubts_.add(run.result, point, plan_->point(point).window.warmup);
    return addLines(run.tableRow, run.seriesRows);
  }
  // The same for a run of joined parts: its lines as they were written.
  bool add(const JoinedRun& run) { return addLines(run.tableRow, run.seriesRows); }

  // The tables of the statistics and the picture, once every run is in.
  bool finish(const std::string& caption) {
    if (!statistics_) return true;
    statistics_->finish({threads_, phase_ || svg_, onsetTimes_});
    if (phase_) {
      for (const PhaseLine& line : statistics_->onsets()) {
        if (!line.advice.empty()) say(scanProgram, line.advice);
      }
    }
    return (!summary_ || written(*summary_, statistics_->summaryTable())) &&
           (!phase_ || written(*phase_, statistics_->phaseTable())) &&
           (!survival_ || written(*survival_, statistics_->survivalTable())) &&
           (!svg_ || written(*svg_, renderScanPicture(*statistics_, caption)));
  }

  // Puts the outputs in place once every one is complete, so that a failure
  // in any leaves every old file as it was. The table last: on standard
  // output it is out already.
  bool commit() {
    return commitTogether(
        {svg_.get(), survival_.get(), phase_.get(), summary_.get(), series_.get(), table_.get()},
        error_);
  }

  const std::string& error() const { return error_; }
  const RunDoubts& doubts() const { return doubts_; }

 private:
  // A file must have an ending of its writer's.
  bool opened(const std::string& option, const std::string& name,
              const std::vector<std::string>& endings, std::unique_ptr<OutputFile>& output) {
    if (endingOf(name, endings) < 0 && writesAFile(name)) {
      error_ = unknownEnding(option, name, endings);
      return false;
    }
    output = std::make_unique<OutputFile>(name);
    return output->ok() || failed(*output);
  }
  // The statistics read each run back from its line, as from a saved table.
  bool addLines(const std::string& tableRow, const std::string& seriesRows) {
    if (!written(*table_, tableRow) || (series_ && !written(*series_, seriesRows))) return false;
    if (!statistics_) return true;
    if (!reader_.readRow(tableRow, record_)) {
      error_ = "runs table: " + reader_.error();
      return false;
    }
    statistics_->add(record_);
    return true;
  }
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
  const ScanPlan* plan_ = nullptr;
  RunDoubts doubts_;
  std::unique_ptr<OutputFile> summary_;
  std::unique_ptr<OutputFile> phase_;
  std::unique_ptr<OutputFile> survival_;
  std::unique_ptr<ScanSummary> statistics_;
  RunsTableReader reader_;
  RunRecord record_;
  int threads_ = 1;
  std::vector<std::int64_t> onsetTimes_;
  std::string error_;
};

ScanEnd runWithProgress(const ScanOptions& options, const ScanJob& job, ScanOutputs& outputs) {
  ProgressBar bar(job.runs.size(), !options.quiet && standardErrorIsTerminal());
  const ScanEnd end = runScan(
      job, [&outputs](FinishedRun& run) { return outputs.add(run); },
      [&bar](std::uint64_t done) { bar.update(done); }, stopFlag());
  bar.finish();
  return end;
}

// A failure that a stop signal caused (a write given up, a FIFO's open left)
// is the signal's, and says so.
int stoppedOrRefused(const std::string& failure) {
  if (!stopRequested()) return refuse(scanProgram, failure);
  return sayInterrupted(scanProgram);
}

// A join goes through the parts twice: the first pass checks them all
// before any output is opened, so that a refused join leaves nothing, on
// standard output too. Each pass is half of the progress bar.
int runJoin(const ScanOptions& options, const ScanJob& job) {
  ScanJoin join(job.plan, job.choices, options.shares, options.parts, options.series.has_value());
  const std::uint64_t runs = job.runs.size();
  ProgressBar bar(runs, !options.quiet && standardErrorIsTerminal());
  const bool checked = join.matchShares() && join.forEachRun([&bar](const JoinedRun& run) {
    bar.update((run.run + 1) / 2);
    return !stopRequested();
  });
  ScanOutputs outputs;
  const bool joined = checked && outputs.open(options, job) &&
                      join.forEachRun([&](const JoinedRun& run) {
                        bar.update(runs / 2 + (run.run + 1 + runs % 2) / 2);
                        return !stopRequested() && outputs.add(run);
                      }) &&
                      outputs.finish(caption(options, job.plan, job.runs)) && outputs.commit();
  bar.finish();
  if (joined) return exitDone;
  return stoppedOrRefused(join.error().empty() ? outputs.error() : join.error());
}

}  // namespace

ScanJob scanJobOf(const ScanOptions& options) {
  ScanJob job;
  job.plan = ScanPlan(options.densities, options.biases, options.sizes, options.runs,
                      options.firstSecond, options.windows, options.starts);
  job.choices = options.choices;
  job.runs = options.join ? RunRange{0, job.plan.runCount()}
                          : job.plan.share(options.shard, options.shardCount);
  job.threads = options.threads;
  job.series = options.series.has_value();
  return job;
}

int runScanProgram(const ScanOptions& options) {
  const StopSignals signals;
  const ScanJob job = scanJobOf(options);
  if (options.join) return runJoin(options, job);
  ScanOutputs outputs;
  if (!outputs.open(options, job)) return stoppedOrRefused(outputs.error());
  const ScanEnd end = runWithProgress(options, job, outputs);
  if (end != ScanEnd::finished || !outputs.finish(caption(options, job.plan, job.runs)) ||
      !outputs.commit()) {
    return stoppedOrRefused(outputs.error());
  }
  if (outputs.doubts().any()) say(scanProgram, outputs.doubts().summary());
  return exitDone;
}
