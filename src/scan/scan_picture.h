#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart/svg.h"
#include "scan/scan_plan.h"
#include "scan/scan_run.h"

// The densities whose net current per step the picture draws: all of them
// up to five, otherwise five spread over the list from its first to its last.
std::vector<bool> chartedDensities(std::size_t densityCount);

// Mean and standard error of the mean over runs, updated one run at a time
// (Welford), in run order so that the result does not depend on threads.
struct Moments {
  std::uint64_t count = 0;
  double mean = 0;
  double squares = 0;  // sum of squared deviations from the mean

  void add(double value);
  double standardError() const;
};

// The picture of a scan, gathered run by run: per size and bias, the mean
// velocity per particle and the current per site against the density with
// their standard errors, and the mean net current per step of a few
// densities.
class ScanPicture {
 public:
  ScanPicture(const ScanPlan& plan, int steps);

  void add(const RunResult& result);
  std::string render(const std::string& caption) const;

  // A scan has at most maximumPoints points, so an index fits a size_t.
  const Moments& velocity(std::uint64_t point) const {
    return velocity_[static_cast<std::size_t>(point)];
  }
  const Moments& currentPerSite(std::uint64_t point) const {
    return currentPerSite_[static_cast<std::size_t>(point)];
  }

 private:
  struct CurrentTrace {
    std::uint64_t runs = 0;
    std::vector<std::int64_t> binSums;
  };

  // One row of charts per group of size and bias; a chart's corner is its top left.
  std::string renderRow(std::size_t group, double top) const;
  std::string againstDensity(const std::vector<Moments>& moments, std::size_t group,
                             chart::Point corner, const std::string& title,
                             const std::string& yLabel, const std::string& id) const;
  std::string currentTraces(std::size_t group, chart::Point corner, const std::string& rowId) const;
  // The mean net current per step in each bin, at the bin's middle step.
  std::vector<chart::Point> meanTrace(const CurrentTrace& runs) const;

  const ScanPlan& plan_;
  int steps_ = 1;
  std::vector<bool> charted_;
  std::vector<std::size_t> chartedSlot_;  // per density index, its place among the charted
  std::size_t chartedCount_ = 0;
  std::vector<Moments> velocity_;
  std::vector<Moments> currentPerSite_;
  std::vector<CurrentTrace> traces_;  // per group of size and bias, per charted density
};
