#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scan/scan_plan.h"
#include "scan/scan_run.h"

// The committor by seeding: runs from a nucleus of n particles
// (--start nucleus:n), each stepped until the largest cluster reaches the
// target lambda_B (it reached) or falls below the basin lambda_A (it fell),
// or its steps run out (undecided); the share of decided runs that reached
// is the committor p_B(n).

// The sizes and the two levels, in particles of the largest cluster
// (largestClusterSize), and how often it is looked at.
struct CommittorRule {
  std::vector<std::int64_t> sizes;  // n, each between basin and target
  std::int64_t basin = 0;           // lambda_A: fell below it
  std::int64_t target = 0;          // lambda_B: reached it
  int every = 10;                   // steps between two looks
};

enum class CommittorOutcome { reached, fell, undecided };

// One run: its outcome and the step it was decided at (the steps run when
// undecided).
struct CommittorRun {
  CommittorOutcome outcome = CommittorOutcome::undecided;
  std::int64_t step = 0;
};

// The run of `point` (its start the nucleus) seeded with `second`, looked at
// before the first step and after every rule.every-th; nothing when `stop`
// was raised first.
std::optional<CommittorRun> committorRun(const ScanPoint& point, std::int64_t second,
                                         const RunChoices& choices, const CommittorRule& rule,
                                         const std::atomic<bool>& stop);

// Per point of `plan` (its starts the nuclei): how its runs ended.
struct CommittorLine {
  ScanPoint point;
  std::int64_t runs = 0;
  std::int64_t reached = 0;
  std::int64_t undecided = 0;
};

// Every run of the plan on `threads` threads, the same lines for any count;
// `progress` gets the runs done, on the calling thread. Nothing when `stop`
// was raised first.
std::optional<std::vector<CommittorLine>> runCommittor(
    const ScanPlan& plan, const RunChoices& choices, const CommittorRule& rule, int threads,
    const std::function<void(std::uint64_t done)>& progress, const std::atomic<bool>& stop);

// The table, one line per point: the point's keys, the levels, n, runs,
// reached, the share of decided runs that reached with its exact 95 %
// interval (empty when none was decided), and the undecided runs.
std::string committorTableHeader();
std::string committorTableRow(const CommittorLine& line, const RunChoices& choices,
                              const CommittorRule& rule);
// The whole table, header first.
std::string committorTable(const std::vector<CommittorLine>& lines, const RunChoices& choices,
                           const CommittorRule& rule);
// What the user is told of runs that decided neither way; empty when every
// run decided.
std::string committorUndecidedNote(const std::vector<CommittorLine>& lines,
                                   const CommittorRule& rule);
