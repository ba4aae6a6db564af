#include "scan/scan_runner.h"

#include "scan/passages_table.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "io/stop_signals.h"
#include "model/batched_lattices.h"
#include "model/worker_threads.h"
#include "scan/tables.h"

namespace {

// What the runs ahead of the writer may hold, beyond two runs per thread.
constexpr std::size_t windowBudgetBytes = std::size_t{64} << 20;
constexpr std::chrono::milliseconds pollPeriod{50};

struct Slot {
  bool ready = false;
  FinishedRun run;
};

class Runner {
 public:
  Runner(const ScanJob& job, std::size_t window, std::uint64_t chunk)
      : job_(job),
        slots_(window),
        // Fewer runs than threads: each run steps in bands on the idle ones.
        bands_(std::max<int>(
            1, job.threads / static_cast<int>(std::max<std::uint64_t>(
                                 1, std::min<std::uint64_t>(static_cast<std::uint64_t>(job.threads),
                                                            job.runs.size()))))),
        chunk_(chunk),
        next_(job.runs.begin),
        claimed_(job.runs.begin) {}

  // Takes a few consecutive runs at a time, so that the lock is seldom
  // contended, and never more than the window ahead of the writer.
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const auto canClaim = [this] {
        return stop_.load() || claimed_ >= job_.runs.end || claimed_ < next_ + slots_.size();
      };
      // The writer was left asleep while few runs were ready (below); not
      // once this worker waits for it or has nothing left to take.
      if ((!canClaim() || claimed_ >= job_.runs.end) && writerWaiting_) ready_.notify_one();
      ++waitingWorkers_;
      canClaim_.wait(lock, canClaim);
      --waitingWorkers_;
      if (stop_.load() || claimed_ >= job_.runs.end) return;
      const std::uint64_t first = claimed_;
      claimed_ = std::min({first + chunk_, job_.runs.end, next_ + slots_.size()});
      const std::uint64_t last = claimed_;
      lock.unlock();
      for (std::uint64_t run = first; run < last;) {
        const std::uint64_t end = batchEnd(run, last);
        std::vector<FinishedRun> finished(static_cast<std::size_t>(end - run));
        const bool done = runAndFormat(run, finished);
        lock.lock();
        if (!done) return;
        for (std::uint64_t k = run; k < end; ++k) {
          Slot& slot = slotOf(k);
          slot.run = std::move(finished[static_cast<std::size_t>(k - run)]);
          slot.ready = true;
        }
        // The writer woken for a quarter of the window at a time, or the
        // last runs: waking it for every small batch costs more than the
        // batch. It looks every pollPeriod anyway, so no line waits longer.
        const bool worthWriting = end - next_ >= slots_.size() / 4 || end == job_.runs.end;
        if (run <= next_ && next_ < end && worthWriting && writerWaiting_) ready_.notify_one();
        run = end;
        if (run < last) lock.unlock();
      }
    }
  }

  // Takes every run that is ready in order at once, and hands them over
  // with the lock released.
  ScanEnd write(const std::function<bool(FinishedRun&)>& consume,
                const std::function<void(std::uint64_t)>& progress,
                const std::atomic<bool>& interrupt) {
    ScanEnd end = ScanEnd::finished;
    std::vector<FinishedRun> batch;
    batch.reserve(slots_.size());
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < job_.runs.end && end == ScanEnd::finished) {
      if (interrupt.load() || outOfMemory_.load()) {
        end = ScanEnd::interrupted;
        break;
      }
      for (; next_ < job_.runs.end && slotOf(next_).ready; ++next_) {
        Slot& slot = slotOf(next_);
        batch.push_back(std::move(slot.run));
        slot.ready = false;
      }
      if (batch.empty()) {
        writerWaiting_ = true;
        ready_.wait_for(lock, pollPeriod, [&] {
          return slotOf(next_).ready || interrupt.load() || outOfMemory_.load();
        });
        writerWaiting_ = false;
        lock.unlock();
        progress(next_ - job_.runs.begin);
        lock.lock();
        continue;
      }
      const std::uint64_t done = next_ - job_.runs.begin;
      const bool someoneWaits = waitingWorkers_ > 0;
      lock.unlock();
      if (someoneWaits) canClaim_.notify_all();
      for (FinishedRun& run : batch) {
        if (!consume(run)) {
          end = ScanEnd::stopped;
          break;
        }
      }
      batch.clear();
      progress(done);
      lock.lock();
    }
    stop_.store(true);
    lock.unlock();
    canClaim_.notify_all();
    rampReady_.notify_all();
    return end;
  }

  // A worker or the writer that ran out of memory stops every thread; the
  // writer ends, and once the workers are joined the caller throws
  // std::bad_alloc again on its own thread.
  void workUnlessOutOfMemory() {
    try {
      work();
    } catch (const std::bad_alloc&) {
      stopOutOfMemory();
    }
  }
  ScanEnd writeUnlessOutOfMemory(const std::function<bool(FinishedRun&)>& consume,
                                 const std::function<void(std::uint64_t)>& progress,
                                 const std::atomic<bool>& interrupt) {
    try {
      return write(consume, progress, interrupt);
    } catch (const std::bad_alloc&) {
      stopOutOfMemory();
      return ScanEnd::interrupted;
    }
  }
  bool ranOutOfMemory() const { return outOfMemory_.load(); }

 private:
  // Under the lock, so that no thread checks the flags and then sleeps
  // through the notice. The throw that led here released the lock.
  void stopOutOfMemory() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      outOfMemory_.store(true);
      stop_.store(true);
    }
    canClaim_.notify_all();
    rampReady_.notify_all();
    ready_.notify_all();
  }

  Slot& slotOf(std::uint64_t run) {
    return slots_[static_cast<std::size_t>((run - job_.runs.begin) % slots_.size())];
  }

  // The end of the runs from `run` that are stepped together: runs of one
  // point, as many as share a word, within [run, last).
  std::uint64_t batchEnd(std::uint64_t run, std::uint64_t last) const {
    if (!job_.batched) return run + 1;
    const std::uint64_t pointIndex = job_.plan.pointOfRun(run);
    const auto capacity =
        static_cast<std::uint64_t>(batchCapacity(job_.plan.point(pointIndex), job_.choices));
    std::uint64_t end = run + 1;
    while (end < last && end - run < capacity && job_.plan.pointOfRun(end) == pointIndex) ++end;
    return end;
  }

  // Runs the runs from `run` on, one per entry of `finished`, all of one point.
  bool runAndFormat(std::uint64_t run, std::vector<FinishedRun>& finished) {
    const std::uint64_t pointIndex = job_.plan.pointOfRun(run);
    const ScanPoint point = job_.plan.point(pointIndex);
    const KeptSteps kept{job_.series};
    std::vector<RunResult> results(finished.size());
    std::vector<std::int64_t> seconds;
    for (std::size_t k = 0; k < finished.size(); ++k) {
      results[k].run = run + k;
      seconds.push_back(job_.plan.secondOfRun(run + k));
    }
    const bool done =
        job_.choices.ramp != Ramp::none ? runRamp(run, point, seconds[0], kept, results[0])
        : finished.size() == 1
            ? runOnce(point, seconds[0], job_.choices, kept, stop_, results[0], bands_)
            : runBatch(point, seconds.data(), job_.choices, kept, stop_, results.data(),
                       static_cast<int>(finished.size()));
    if (!done) return false;
    for (std::size_t k = 0; k < finished.size(); ++k) {
      finished[k].result = std::move(results[k]);
      RunResult& result = finished[k].result;
      finished[k].tableRow = runsTableRow(result, point, job_.choices);
      if (job_.series) finished[k].seriesRows = seriesTableRows(result, point);
      if (!job_.choices.passageSizes.empty())
        finished[k].passagesRows = passagesTableRows(result, point, job_.choices);
      result.stepCounts = {};
    }
    return true;
  }

  // A run of a ramp starts from the final state of the run one point
  // before (the same second at the previous density), handed over here by
  // the worker that ran it, or recomputed when that run is not this share's.
  bool runRamp(std::uint64_t run, const ScanPoint& point, std::int64_t second, KeptSteps kept,
               RunResult& result) {
    const auto perPoint = static_cast<std::uint64_t>(job_.plan.runsPerPoint());
    const bool continued = continuesRamp(job_.plan, job_.choices, run);
    std::optional<ScanLattice> torus;
    if (!continued) {
      torus.emplace(settingsOf(point, seedOfSecond(second), job_.choices));
    } else if (run - perPoint < job_.runs.begin) {
      torus = rampPrefix(job_.plan, job_.choices, run, stop_);
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      rampReady_.wait(lock, [&] { return stop_.load() || rampStates_.count(run - perPoint) > 0; });
      const auto state = rampStates_.find(run - perPoint);
      if (state == rampStates_.end()) return false;
      torus.emplace(std::move(state->second));
      rampStates_.erase(state);
    }
    if (!torus ||
        !runOn(*torus, continued, point, second, job_.choices, kept, stop_, result, bands_))
      return false;
    if (run + perPoint < job_.runs.end && continuesRamp(job_.plan, job_.choices, run + perPoint)) {
      const std::lock_guard<std::mutex> lock(mutex_);
      rampStates_.emplace(run, std::move(*torus));
      rampReady_.notify_all();
    }
    return true;
  }

  const ScanJob& job_;
  std::vector<Slot> slots_;
  int bands_ = 1;
  std::mutex mutex_;
  std::condition_variable canClaim_;
  std::condition_variable rampReady_;
  // Final states of a ramp's runs whose next density's run has not taken them.
  std::map<std::uint64_t, ScanLattice> rampStates_;
  std::condition_variable ready_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> outOfMemory_{false};
  std::uint64_t chunk_ = 1;
  std::uint64_t next_ = 0;     // the next run to hand to the writer
  std::uint64_t claimed_ = 0;  // the next run for a worker to take
  int waitingWorkers_ = 0;
  bool writerWaiting_ = false;
};

// What one finished run holds while it waits for the writer.
std::size_t bytesPerRun(const ScanJob& job) {
  const std::size_t stepBytes = job.series ? 80 : 0;
  const int steps = job.plan.maximumSteps();
  return 512 + stepBytes * static_cast<std::size_t>(steps);
}

}  // namespace

std::uint64_t claimChunk(const ScanJob& job) {
  const auto threads = static_cast<std::uint64_t>(job.threads);
  // Runs whose lines are large go one at a time, so that the window stays small.
  const std::uint64_t byMemory = windowBudgetBytes / (2 * threads * bytesPerRun(job));
  // Small tori go at least as many at a time as are stepped together.
  std::uint64_t batch = 1;
  if (job.batched) {
    for (const TorusSize& size : job.plan.sizes())
      batch = std::max<std::uint64_t>(
          batch, static_cast<std::uint64_t>(BatchedLattices::capacity(size.cols)));
  }
  const std::uint64_t byCount = std::max(job.runs.size() / (threads * 64), batch);
  return std::clamp<std::uint64_t>(std::min(byCount, byMemory), 1, 16);
}

std::size_t reorderWindow(const ScanJob& job) {
  const auto threads = static_cast<std::size_t>(job.threads);
  const std::size_t runBytes = bytesPerRun(job);
  const std::size_t least = 2 * threads * static_cast<std::size_t>(claimChunk(job));
  return std::clamp(windowBudgetBytes / runBytes, least, std::max(least, 64 * threads));
}

ScanEnd runScan(const ScanJob& job, const std::function<bool(FinishedRun&)>& consume,
                const std::function<void(std::uint64_t done)>& progress,
                const std::atomic<bool>& interrupt) {
  const auto threads = static_cast<int>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(job.threads), job.runs.size()));
  if (threads == 0) {
    progress(0);
    return interrupt.load() ? ScanEnd::interrupted : ScanEnd::finished;
  }
  Runner runner(job, reorderWindow(job), claimChunk(job));
  std::vector<std::thread> workers;
  // Stop signals go to this thread, where a write to a stalled reader blocks.
  withStopSignalsHeld([&] {
    workers = startThreads(static_cast<std::size_t>(threads),
                           [&runner] { runner.workUnlessOutOfMemory(); });
  });
  // This thread writes: without one worker nothing would run.
  if (workers.empty())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "cannot start a thread");
  const ScanEnd end = runner.writeUnlessOutOfMemory(consume, progress, interrupt);
  for (std::thread& worker : workers) worker.join();
  if (runner.ranOutOfMemory()) throw std::bad_alloc();
  return end;
}
