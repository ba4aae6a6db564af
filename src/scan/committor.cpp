/*
 * Estimates, for each point of a plan, how often a run grows its largest cluster to a target
 * before that cluster shrinks below a basin. committorRun decides one run; runCommittor spreads
 * the runs over threads, stores each outcome under its run number and, once the threads have
 * joined, counts them into one line per point. The remaining functions turn those lines into a
 * table and a note. A run cut short by stop makes the whole result nothing, not a partial table.
 */
#include "scan/committor.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "io/value_lists.h"
#include "model/state_measures.h"
#include "scan/scan_lattice.h"
#include "scan/statistics.h"
#include "scan/tables.h"

std::optional<CommittorRun> committorRun(const ScanPoint& point, std::int64_t second,
                                         const RunChoices& choices, const CommittorRule& rule,
                                         const std::atomic<bool>& stop) {
  ScanLattice torus(settingsOf(point, seedOfSecond(second), choices));
  const int steps = point.window.steps();
  // Looks before the first sweep, so a start already past a limit ends with t = 0. With steps 250
  // and every 100 it looks at t = 0, 100, 200 and 250, so the last state is judged even off the
  // grid. rule.every must not be 0.
  for (int t = 0;; ++t) {
    if (t % rule.every == 0 || t == steps) {
      const std::int64_t largest = largestClusterSize(torus.occupancy());
      // With basin 10 and target 50, a largest cluster of 50 has reached, 10 goes on and 9 has
      // fallen.
      if (largest >= rule.target) return CommittorRun{CommittorOutcome::reached, t};
      if (largest < rule.basin) return CommittorRun{CommittorOutcome::fell, t};
    }
    if (t == steps) return CommittorRun{CommittorOutcome::undecided, t};
    // Asked before each sweep, so a run notices a stop after one sweep at most. Relaxed is enough,
    // as the flag carries no other data.
    if (stop.load(std::memory_order_relaxed)) return std::nullopt;
    torus.sweep();
  }
}

std::optional<std::vector<CommittorLine>> runCommittor(
    const ScanPlan& plan, const RunChoices& choices, const CommittorRule& rule, int threads,
    const std::function<void(std::uint64_t done)>& progress, const std::atomic<bool>& stop) {
  const std::uint64_t runs = plan.runCount();
  std::vector<CommittorOutcome> outcomes(static_cast<std::size_t>(runs));
  std::atomic<std::uint64_t> next{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t done = 0;
  int working = 0;
  bool stopped = false;
  // Each run is a pure function of its point and second: the workers may
  // take them in any order, and the calling thread only reports.
  const auto work = [&]() {
    for (std::uint64_t run = next++; run < runs; run = next++) {
      const std::optional<CommittorRun> ended = committorRun(
          plan.point(plan.pointOfRun(run)), plan.secondOfRun(run), choices, rule, stop);
      const std::lock_guard<std::mutex> lock(mutex);
      if (!ended) stopped = true;
      if (ended) outcomes[static_cast<std::size_t>(run)] = ended->outcome;
      ++done;
      changed.notify_one();
      if (!ended) break;
    }
    // The loop's lock went with its scope, on the break too, so taking the mutex again here cannot
    // deadlock.
    const std::lock_guard<std::mutex> lock(mutex);
    --working;
    changed.notify_one();
  };
  std::vector<std::thread> workers;
  const auto count =
      static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(threads), runs));
  // Set before a thread starts, as a worker that finds no run left lowers it at once.
  working = count;
  workers.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) workers.emplace_back(work);
  {
    // Until every worker has ended and its last run is shown: workers that
    // end before this thread first waits still have their runs reported.
    std::unique_lock<std::mutex> lock(mutex);
    for (std::uint64_t shown = 0;;) {
      changed.wait(lock, [&] { return done != shown || working == 0; });
      if (done == shown) break;
      shown = done;
      // Without the lock, so a slow progress does not hold up the workers. Counts may be skipped:
      // if done goes from 3 to 7 meanwhile, the next call gets 7.
      lock.unlock();
      progress(shown);
      lock.lock();
    }
  }
  // After the joins no worker writes stopped or the outcomes, so both are read without the lock.
  for (std::thread& worker : workers) worker.join();
  if (stopped) return std::nullopt;
  std::vector<CommittorLine> lines;
  for (std::uint64_t p = 0; p < plan.pointCount(); ++p) {
    CommittorLine line;
    line.point = plan.point(p);
    for (std::int64_t k = 0; k < plan.runsPerPoint(); ++k) {
      // With 20 runs per point, run 3 of point 2 is number 2 * 20 + 3 = 43. The plan's pointOfRun
      // has to number the runs the same way, or outcomes would land on another point's line.
      const CommittorOutcome outcome = outcomes[static_cast<std::size_t>(
          p * static_cast<std::uint64_t>(plan.runsPerPoint()) + static_cast<std::uint64_t>(k))];
      ++line.runs;
      line.reached += outcome == CommittorOutcome::reached ? 1 : 0;
      line.undecided += outcome == CommittorOutcome::undecided ? 1 : 0;
    }
    lines.push_back(line);
  }
  return lines;
}

// The names here and the fields of committorTableRow must stay in the same order.
std::string committorTableHeader() {
  return "density,bias,rows,cols,steps,fill,generator,basin,target,n,runs,reached,share,low,high,"
         "undecided\n";
}

std::string committorTableRow(const CommittorLine& line, const RunChoices& choices,
                              const CommittorRule& rule) {
  const ScanPoint& p = line.point;
  std::string row = shortestDecimal(p.density) + ',' + shortestDecimal(p.bias) + ',' +
                    std::to_string(p.size.rows) + ',' + std::to_string(p.size.cols) + ',' +
                    std::to_string(p.window.steps()) + ',' + nameOf(choices.fill) + ',' +
                    nameOf(choices.generator) + ',' + std::to_string(rule.basin) + ',' +
                    std::to_string(rule.target) + ',' + std::to_string(p.start.nucleus) + ',' +
                    std::to_string(line.runs) + ',' + std::to_string(line.reached) + ',';
  // Undecided runs leave the denominator: with 20 runs, 4 undecided and 8 reached, the share is 8
  // / 16 = 0.5 and the interval is that of 16 trials.
  const std::int64_t decided = line.runs - line.undecided;
  if (decided > 0) {
    const stats::Interval interval = stats::clopperPearson(line.reached, decided);
    row += measure(static_cast<double>(line.reached) / static_cast<double>(decided)) + ',' +
           measure(interval.low) + ',' + measure(interval.high);
  } else {
    // Two commas leave share, low and high empty, so the row keeps its columns and nothing is
    // divided by 0.
    row += ",,";
  }
  return row + ',' + std::to_string(line.undecided) + '\n';
}

std::string committorTable(const std::vector<CommittorLine>& lines, const RunChoices& choices,
                           const CommittorRule& rule) {
  std::string text = committorTableHeader();
  for (const CommittorLine& line : lines) text += committorTableRow(line, choices, rule);
  return text;
}

// Sums over the lines, so one note stands for the whole table; it is empty when no run was
// undecided.
std::string committorUndecidedNote(const std::vector<CommittorLine>& lines,
                                   const CommittorRule& rule) {
  std::int64_t runs = 0;
  std::int64_t undecided = 0;
  for (const CommittorLine& line : lines) {
    runs += line.runs;
    undecided += line.undecided;
  }
  if (undecided == 0) return "";
  return std::to_string(undecided) + " of the committor's " + std::to_string(runs) +
         " runs neither reached " + std::to_string(rule.target) + " nor fell below " +
         std::to_string(rule.basin) +
         " within their steps: the shares leave them out; a longer --steps decides them";
}
