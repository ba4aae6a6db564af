#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rare/ffs_estimate.h"
#include "rare/ffs_plan.h"
#include "rare/ffs_point.h"
#include "scan/scan_options.h"
#include "scan/scan_plan.h"

// Forward flux sampling at each point of a scan (--ffs), one point after
// the other, each stage's trials on every thread.
struct ScanFfsPoint {
  ScanPoint point;
  FfsPlan plan;
  FfsPointRun run;
  FfsEstimate estimate;
};

FfsPlan ffsPlanOf(const FfsOptions& options, const ScanPoint& point, std::int64_t firstSecond);
FfsPoint ffsPointOf(const ScanPoint& point);

// The progress bar's units over the whole scan.
std::uint64_t ffsProgressUnits(const ScanOptions& options, const ScanPlan& plan);

// Nothing when `stop` was raised first (`error` empty) or a stage file was
// refused or could not be written (`error` says so). With --ffs-dir each
// stage is read from there when it is there, and written there when run.
std::optional<std::vector<ScanFfsPoint>> runScanFfs(
    const ScanOptions& options, const ScanPlan& plan,
    const std::function<void(std::uint64_t done)>& progress, const std::atomic<bool>& stop,
    std::string& error);
// --ffs-stage S: that stage alone (the share of --shard K/N) at every point.
std::uint64_t ffsStageUnits(const ScanOptions& options, const ScanPlan& plan);
bool runScanFfsStage(const ScanOptions& options, const ScanPlan& plan,
                     const std::function<void(std::uint64_t done)>& progress,
                     const std::atomic<bool>& stop, std::string& error);

// --ffs-estimate: per point, a pilot's interfaces, flux, probabilities and
// the steps and seconds the plan will take, each a line; nothing run.
std::optional<std::string> ffsEstimate(const ScanOptions& options, const ScanPlan& plan,
                                       const std::atomic<bool>& stop, std::string& error);

// The FFS table: one line per point and interface.
std::string ffsTable(const std::vector<ScanFfsPoint>& points);
// The state kept at the first interface at or past the critical nucleus
// (the last one reached without it), `side` x `side` sites around its
// largest cluster, one string per row of 'A', 'B' or ' ', and that
// interface's lambda.
struct NucleusPicture {
  std::vector<std::string> rows;
  std::int64_t lambda = 0;
};
std::optional<NucleusPicture> nucleusOf(const ScanFfsPoint& point, int side = 40);

// One line per point: its values and the summary's rate columns.
std::string ffsRateTable(const std::vector<ScanFfsPoint>& points);
// The summary's columns of a point's rate, after its own, and their header.
const char* ffsSummaryHeader();
std::string ffsSummaryCells(const FfsEstimate& estimate);
// What the user is told of the points: a rate that is only a bound, too
// few ancestors for its interval to hold.
std::vector<std::string> ffsNotes(const std::vector<ScanFfsPoint>& points);
