#include "scan_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tables.h"

namespace {

// What runs ahead of the writer may hold, beyond one run per thread.
constexpr std::size_t windowBudgetBytes = std::size_t{64} << 20;
constexpr std::chrono::milliseconds pollPeriod{50};

struct Slot {
  bool ready = false;
  FinishedRun run;
};

class Runner {
 public:
  Runner(const ScanJob& job, std::size_t window)
      : job_(job), slots_(window), next_(job.runs.begin), claimed_(job.runs.begin) {}

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      canClaim_.wait(lock, [this] {
        return stop_.load() || claimed_ >= job_.runs.end || claimed_ < next_ + slots_.size();
      });
      if (stop_.load() || claimed_ >= job_.runs.end) return;
      const std::uint64_t run = claimed_++;
      lock.unlock();
      FinishedRun finished;
      const bool done = runAndFormat(run, finished);
      lock.lock();
      if (!done) return;
      Slot& slot = slotOf(run);
      slot.run = std::move(finished);
      slot.ready = true;
      if (run == next_) ready_.notify_one();
    }
  }

  ScanEnd write(const std::function<bool(FinishedRun&)>& consume,
                const std::function<void(std::uint64_t)>& progress,
                const std::atomic<bool>& interrupt) {
    ScanEnd end = ScanEnd::finished;
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < job_.runs.end) {
      ready_.wait_for(lock, pollPeriod, [&] { return slotOf(next_).ready || interrupt.load(); });
      if (interrupt.load()) {
        end = ScanEnd::interrupted;
        break;
      }
      if (!slotOf(next_).ready) {
        lock.unlock();
        progress(next_ - job_.runs.begin);
        lock.lock();
        continue;
      }
      Slot& slot = slotOf(next_);
      FinishedRun run = std::move(slot.run);
      slot.ready = false;
      ++next_;
      const std::uint64_t done = next_ - job_.runs.begin;
      lock.unlock();
      canClaim_.notify_all();
      const bool kept = consume(run);
      progress(done);
      lock.lock();
      if (!kept) {
        end = ScanEnd::stopped;
        break;
      }
    }
    stop_.store(true);
    lock.unlock();
    canClaim_.notify_all();
    return end;
  }

 private:
  Slot& slotOf(std::uint64_t run) { return slots_[(run - job_.runs.begin) % slots_.size()]; }

  bool runAndFormat(std::uint64_t run, FinishedRun& finished) {
    const std::uint64_t pointIndex = job_.plan.pointOfRun(run);
    const ScanPoint point = job_.plan.point(pointIndex);
    const bool charted = job_.chartedDensities[pointIndex % job_.plan.densities().size()];
    RunResult& result = finished.result;
    result.run = run;
    if (!runOnce(point, job_.plan.secondOfRun(run), job_.steps, {job_.series, charted}, stop_,
                 result)) {
      return false;
    }
    finished.tableRow = runsTableRow(result, point, job_.steps);
    if (job_.series) finished.seriesRows = seriesTableRows(result, point);
    result.stepCounts = {};
    return true;
  }

  const ScanJob& job_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable canClaim_;
  std::condition_variable ready_;
  std::atomic<bool> stop_{false};
  std::uint64_t next_ = 0;     // the next run to hand to the writer
  std::uint64_t claimed_ = 0;  // the next run for a worker to take
};

}  // namespace

std::size_t reorderWindow(const ScanJob& job) {
  const auto threads = static_cast<std::size_t>(job.threads);
  const std::size_t stepBytes = job.series ? 80 : 0;
  const std::size_t runBytes =
      256 + stepBytes * static_cast<std::size_t>(job.steps) +
      sizeof(std::int64_t) * static_cast<std::size_t>(currentBinCount(job.steps));
  return std::clamp(windowBudgetBytes / runBytes, threads, 4 * threads);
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
  Runner runner(job, reorderWindow(job));
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads));
  for (int k = 0; k < threads; ++k) workers.emplace_back([&runner] { runner.work(); });
  const ScanEnd end = runner.write(consume, progress, interrupt);
  for (std::thread& worker : workers) worker.join();
  return end;
}
