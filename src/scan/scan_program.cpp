#include "scan/scan_program.h"

#include <array>
#include <memory>
#include <vector>

#include "io/exit_codes.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "io/output_place.h"
#include "io/progress_bar.h"
#include "io/stop_signals.h"
#include "io/system.h"
#include "scan/committor.h"
#include "scan/passages_table.h"
#include "scan/run_doubts.h"
#include "scan/runs_table.h"
#include "scan/scan_ffs.h"
#include "scan/scan_join.h"
#include "scan/scan_picture.h"
#include "scan/scan_runner.h"
#include "scan/scan_summary.h"
#include "scan/tables.h"

namespace {

// The scan's outputs: the runs table, the series, the tables computed from
// the runs table and the picture. Each is opened, and so checked, before the
// first run; error() says what failed. With `held`, standard output and
// other streams get their bytes only once every output is complete.
class ScanOutputs {
 public:
  bool open(const ScanOptions& options, const ScanJob& job, bool held = false) {
    held_ = held;
    plan_ = &job.plan;
    threads_ = options.threads;
    onsetTimes_ = options.onsetTimes;
    if (options.ratesAt) {
      ratesAt_ = ScanSummary::Prediction{options.ratesAt->size.rows, options.ratesAt->size.cols,
                                         options.ratesAt->time};
    }
    for (const ScanOutputKind& kind : scanOutputs()) {
      const std::optional<std::string>& name = options.output(kind.output);
      if (name && !opened(kind, *name)) return false;
      if (name && kind.fromRecords && !statistics_) statistics_ = std::make_unique<ScanSummary>();
    }
    reader_.readHeader(runsTableHeader());
    if (statistics_) passagesReader_.readHeader(passagesTableHeader());
    return written(*file(ScanOutput::table), runsTableHeader()) &&
           (!file(ScanOutput::series) || written(*file(ScanOutput::series), seriesTableHeader())) &&
           (!file(ScanOutput::passages) ||
            written(*file(ScanOutput::passages), passagesTableHeader()));
  }

  // Writes a run's lines as it finishes, in run order.
  bool add(FinishedRun& run) {
    return addLines(run.result.run, run.tableRow, run.seriesRows) && addPassages(run.passagesRows);
  }
  // The same for a run of joined parts: its lines as they were written.
  bool add(const JoinedRun& run) {
    return addLines(run.run, run.tableRow, run.seriesRows) && addPassages(run.passagesRows);
  }

  // Forward flux sampling's table and its columns in the summary, once
  // every point is sampled, before finish().
  bool addFfs(const std::vector<ScanFfsPoint>& points) {
    if (statistics_) {
      for (const ScanFfsPoint& p : points) {
        PointKey key;
        key.density = p.point.density;
        key.bias = p.point.bias;
        key.rows = p.point.size.rows;
        key.cols = p.point.size.cols;
        key.warmup = p.point.window.warmup;
        key.measure = p.point.window.measure;
        statistics_->addPointColumns(ffsSummaryHeader(), key, ffsSummaryCells(p.estimate));
        ScanSummary::FfsPoint drawn{key, p.estimate, {}, 0};
        if (const std::optional<NucleusPicture> nucleus = nucleusOf(p)) {
          drawn.nucleus = nucleus->rows;
          drawn.nucleusLambda = nucleus->lambda;
        }
        statistics_->addFfs(std::move(drawn));
      }
    }
    OutputFile* const table = file(ScanOutput::ffsTable);
    return !table || written(*table, ffsTable(points));
  }

  // The tables of the statistics and the picture, once every run is in.
  bool finish(const std::string& caption) {
    if (!statistics_) return true;
    OutputFile* const phase = file(ScanOutput::phase);
    statistics_->finish({threads_, phase || file(ScanOutput::svg), onsetTimes_});
    if (phase) {
      for (const PhaseLine& line : statistics_->onsets()) {
        if (!line.advice.empty()) say(scanProgram, line.advice);
      }
    }
    const std::string note = statistics_->rateNote();
    if (!note.empty() && (file(ScanOutput::summary) || file(ScanOutput::rates)))
      say(scanProgram, note);
    const std::string validity = statistics_->rateValidityNote();
    if (file(ScanOutput::summary) && !validity.empty()) say(scanProgram, validity);
    for (const ScanOutputKind& kind : scanOutputs()) {
      OutputFile* const output = file(kind.output);
      if (kind.fromRecords && output && !written(*output, fromRecords(kind.output, caption)))
        return false;
    }
    return true;
  }

  // Puts the outputs in place once every one is complete, so that a failure
  // in any leaves every old file as it was. The table last: on standard
  // output it is out already.
  bool commit() {
    std::vector<OutputFile*> outputs;
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) outputs.push_back(file->get());
    return commitTogether(outputs, error_);
  }

  const std::string& error() const { return error_; }
  bool fail(const std::string& error) {
    error_ = error;
    return false;
  }
  const RunDoubts& doubts() const { return doubts_; }

 private:
  OutputFile* file(ScanOutput output) const {
    return files_[static_cast<std::size_t>(output)].get();
  }
  std::string fromRecords(ScanOutput output, const std::string& caption) const {
    switch (output) {
      case ScanOutput::summary:
        return statistics_->summaryTable();
      case ScanOutput::phase:
        return statistics_->phaseTable();
      case ScanOutput::survival:
        return statistics_->survivalTable();
      case ScanOutput::rates:
        return statistics_->ratesTable(ratesAt_);
      case ScanOutput::svg:
        return renderScanPicture(*statistics_, caption);
      case ScanOutput::table:
      case ScanOutput::series:
      case ScanOutput::passages:
      case ScanOutput::ffsTable:
        break;
    }
    return {};
  }
  // A file must have an ending of its writer's.
  bool opened(const ScanOutputKind& kind, const std::string& name) {
    if (endingOf(name, kind.endings) < 0 && writesAFile(name)) {
      error_ = unknownEnding(kind.option, name, kind.endings);
      return false;
    }
    std::unique_ptr<OutputFile>& output = files_[static_cast<std::size_t>(kind.output)];
    output = std::make_unique<OutputFile>(name, held_);
    return output->ok() || failed(*output);
  }
  // The statistics and the doubts read each run back from its line, as from
  // a saved table, so that a join doubts what one process would.
  bool addLines(std::uint64_t run, const std::string& tableRow, const std::string& seriesRows) {
    OutputFile* const series = file(ScanOutput::series);
    if (!written(*file(ScanOutput::table), tableRow) || (series && !written(*series, seriesRows)))
      return false;
    if (!reader_.readRow(tableRow, record_)) {
      error_ = "runs table: " + reader_.error();
      return false;
    }
    doubts_.add(record_, plan_->pointOfRun(run));
    if (statistics_) statistics_->add(record_);
    return true;
  }
  // A run's passages, read back for the statistics as from a saved table.
  bool addPassages(const std::string& rows) {
    OutputFile* const passages = file(ScanOutput::passages);
    if (passages && !written(*passages, rows)) return false;
    if (!statistics_) return true;
    for (std::size_t at = 0; at < rows.size();) {
      const std::size_t end = rows.find('\n', at);
      if (!passagesReader_.readRow(std::string_view(rows).substr(at, end - at), passage_)) {
        error_ = "passages table: " + passagesReader_.error();
        return false;
      }
      if (!statistics_->addPassage(passage_)) {
        error_ = "passages table: a run's passage of " + std::to_string(passage_.size) +
                 " particles given twice";
        return false;
      }
      at = end + 1;
    }
    return true;
  }
  bool written(OutputFile& output, const std::string& text) {
    return output.write(text) || failed(output);
  }
  bool failed(const OutputFile& output) {
    error_ = output.error();
    return false;
  }

  // By ScanOutput; none for an output not asked for.
  std::array<std::unique_ptr<OutputFile>, scanOutputCount> files_;
  const ScanPlan* plan_ = nullptr;
  RunDoubts doubts_;
  std::unique_ptr<ScanSummary> statistics_;
  RunsTableReader reader_;
  RunRecord record_;
  PassagesTableReader passagesReader_;
  PassageRecord passage_;
  int threads_ = 1;
  std::vector<std::int64_t> onsetTimes_;
  std::optional<ScanSummary::Prediction> ratesAt_;
  bool held_ = false;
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

// Forward flux sampling at every point, after the runs, with a progress
// bar of its own; its notes said once it is through.
bool sampleWithProgress(const ScanOptions& options, const ScanJob& job, ScanOutputs& outputs) {
  ProgressBar bar(ffsProgressUnits(options, job.plan), !options.quiet && standardErrorIsTerminal(),
                  "trials");
  std::string error;
  const std::optional<std::vector<ScanFfsPoint>> points = runScanFfs(
      options, job.plan, [&bar](std::uint64_t done) { bar.update(done); }, stopFlag(), error);
  bar.finish();
  if (!points) return outputs.fail(error);
  if (!outputs.addFfs(*points)) return false;
  for (const std::string& note : ffsNotes(*points)) say(scanProgram, note);
  return true;
}

// The window's doubts in one line, the generator's in another.
void sayDoubts(const RunDoubts& doubts) {
  for (const std::string& line : {doubts.summary(), doubts.wrappedNote()}) {
    if (!line.empty()) say(scanProgram, line);
  }
}

// A failure that a stop signal caused (a write given up, a FIFO's open left)
// is the signal's, and says so.
int stoppedOrRefused(const std::string& failure) {
  if (!stopRequested()) return refuse(scanProgram, failure);
  return sayInterrupted(scanProgram);
}

// A join goes through the parts twice: the first pass checks them all
// before any output is opened, and the second, which writes, must read the
// very bytes the first checked. What goes to standard output is held until
// both passes are through, so that a refused join leaves nothing there
// either. Each pass is half of the progress bar.
int runJoin(const ScanOptions& options, const ScanJob& job) {
  ScanJoin join(job.plan, job.choices, options.shares, options.parts,
                options.output(ScanOutput::series).has_value());
  const std::uint64_t runs = job.runs.size();
  ProgressBar bar(runs, !options.quiet && standardErrorIsTerminal());
  const bool checked = join.matchShares() && join.forEachRun([&bar](const JoinedRun& run) {
    bar.update((run.run + 1) / 2);
    return !stopRequested();
  });
  ScanOutputs outputs;
  const bool joined = checked && outputs.open(options, job, true) &&
                      join.forEachRun([&](const JoinedRun& run) {
                        bar.update(runs / 2 + (run.run + 1 + runs % 2) / 2);
                        return !stopRequested() && outputs.add(run);
                      }) &&
                      outputs.finish(scanCaption(options, job)) && outputs.commit();
  bar.finish();
  if (!joined) return stoppedOrRefused(join.error().empty() ? outputs.error() : join.error());
  sayDoubts(outputs.doubts());
  return exitDone;
}

// --ffs-stage: one stage (or its share) at every point into --ffs-dir, and
// nothing else: neither runs nor tables.
int runFfsStage(const ScanOptions& options, const ScanJob& job) {
  ProgressBar bar(ffsStageUnits(options, job.plan), !options.quiet && standardErrorIsTerminal(),
                  "trials");
  std::string error;
  const bool done = runScanFfsStage(
      options, job.plan, [&bar](std::uint64_t units) { bar.update(units); }, stopFlag(), error);
  bar.finish();
  return done ? exitDone : stoppedOrRefused(error);
}

// --ffs-estimate: the pilot's plan and cost on standard output.
int estimateFfs(const ScanOptions& options, const ScanJob& job) {
  std::string error;
  const std::optional<std::string> text = ffsEstimate(options, job.plan, stopFlag(), error);
  if (!text) return stoppedOrRefused(error);
  OutputFile out("-");
  if (!out.write(*text) || !out.commit()) return stoppedOrRefused(out.error());
  return exitDone;
}

// The committor by seeding: its runs on every thread, then its one table,
// all or nothing; runs that decided neither way are told.
int runCommittorScan(const ScanOptions& options, const ScanJob& job) {
  const CommittorRule& rule = *options.committor;
  OutputFile table(options.committorOutput);
  if (!table.ok()) return stoppedOrRefused(table.error());
  ProgressBar bar(job.plan.runCount(), !options.quiet && standardErrorIsTerminal());
  const std::optional<std::vector<CommittorLine>> lines = runCommittor(
      job.plan, job.choices, rule, options.threads,
      [&bar](std::uint64_t done) { bar.update(done); }, stopFlag());
  bar.finish();
  if (!lines) return sayInterrupted(scanProgram);
  const std::string text = committorTable(*lines, job.choices, rule);
  if (!table.write(text) || !table.commit()) return stoppedOrRefused(table.error());
  const std::string undecided = committorUndecidedNote(*lines, rule);
  if (!undecided.empty()) say(scanProgram, undecided);
  return exitDone;
}

}  // namespace

std::string scanCaption(const ScanOptions& options, const ScanJob& job) {
  const ScanPlan& plan = job.plan;
  const RunRange& runs = job.runs;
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

ScanJob scanJobOf(const ScanOptions& options) {
  ScanJob job;
  job.plan = ScanPlan(options.densities, options.biases, options.sizes, options.runs,
                      options.firstSecond, options.windows, options.starts);
  job.choices = options.choices;
  job.runs = options.join ? RunRange{0, job.plan.runCount()}
                          : job.plan.share(options.shard, options.shardCount);
  job.threads = options.threads;
  job.series = options.output(ScanOutput::series).has_value();
  return job;
}

int runScanProgram(const ScanOptions& options) {
  const StopSignals signals;
  const ScanJob job = scanJobOf(options);
  if (options.join) return runJoin(options, job);
  if (options.committor) return runCommittorScan(options, job);
  if (options.ffs && options.ffs->estimate) return estimateFfs(options, job);
  if (options.ffs && options.ffs->stage) return runFfsStage(options, job);
  ScanOutputs outputs;
  if (!outputs.open(options, job)) return stoppedOrRefused(outputs.error());
  const ScanEnd end = runWithProgress(options, job, outputs);
  if (end != ScanEnd::finished || (options.ffs && !sampleWithProgress(options, job, outputs)) ||
      !outputs.finish(scanCaption(options, job)) || !outputs.commit()) {
    return stoppedOrRefused(outputs.error());
  }
  // A share keeps its doubts for the join, which says them once for the
  // whole scan; they are in its table's columns meanwhile.
  if (options.shardCount == 1) sayDoubts(outputs.doubts());
  return exitDone;
}
