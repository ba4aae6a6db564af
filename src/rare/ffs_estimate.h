#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "rare/ffs_sampler.h"

// What the stages of one point measured, stage by stage: stage 0 and the
// trial stages run so far (fewer than the interfaces' when a stage had no
// success, since nothing is left to launch from). ancestors[i] counts the
// distinct stage-0 crossings that the states kept at interface i descend
// from.
struct FfsMeasured {
  std::vector<std::int64_t> interfaces;
  FreeStage free;
  std::vector<TrialStage> stages;  // stages[i - 1] is stage i
  std::vector<std::int64_t> ancestors;
  // Per stage after the first, by stage-0 ancestor: the trials launched from
  // its descendants and their successes, for the bootstrap over ancestors.
  // Empty when not known (then the interval is the standard variance's alone).
  std::vector<std::map<std::uint64_t, std::int64_t>> trialsByAncestor;
  std::vector<std::map<std::uint64_t, std::int64_t>> successesByAncestor;
};

// The trials of a stage of `trials` from `from` (trial t from state t mod
// M), and the successes `kept`, counted by their stage-0 ancestor.
std::map<std::uint64_t, std::int64_t> trialsByAncestorOf(const std::vector<KeptState>& from,
                                                         std::int64_t trials);
std::map<std::uint64_t, std::int64_t> countByAncestor(const std::vector<KeptState>& kept);

// Distinct ancestors among `states`.
std::int64_t ancestorCount(const std::vector<KeptState>& states);

// A value with its 95% interval.
struct Bounded {
  double value = 0;
  double low = 0;
  double high = 0;
};

// One interface's line of the FFS table.
struct InterfaceEstimate {
  std::int64_t lambda = 0;
  std::int64_t trials = 0;     // at interface 0: the free runs
  std::int64_t successes = 0;  // at interface 0: their crossings
  std::int64_t unfinished = 0;
  std::optional<Bounded> probability;  // P(lambda_i | lambda_i-1), from interface 1 on
  double product = 1;                  // the probabilities up to this interface
  // The flux through this interface per site and step: Phi_0 times the
  // product; an upper bound alone (value 0) past a stage without success.
  std::optional<Bounded> flux;
  std::optional<double> fluxBound;
  // p_B: that a path at this interface reaches the last before the basin.
  // Its interval is the bootstrap's over ancestors (as the rate's) when the
  // counts by ancestor are known, else the standard variance's.
  std::optional<Bounded> committor;
  std::int64_t ancestors = 0;
};

// The rate of a point and what stands behind it. The interval is the
// standard FFS variance: the crossings of stage 0 a Poisson count, every
// stage's successes binomial and independent of the others', relative
// variance 1 / N_0 + sum (1 - P_i) / (P_i N_i), taken on the logarithm so
// that the interval stays positive. Few ancestors make the stages' states
// correlated and that interval too narrow: it counts them.
struct FfsEstimate {
  std::vector<InterfaceEstimate> interfaces;
  // Every stage had a success: the rate Phi_0 prod P_i with its interval.
  std::optional<Bounded> rate;
  // The rate's 95% interval from a bootstrap over the stage-0 ancestors:
  // the crossings resampled with replacement, each taking every trial and
  // success that descends from it, P_i recomputed from those (1000
  // resamples, a fixed stream: the same figures every time). Unlike the
  // standard variance it widens as the ancestors grow few. Nothing without
  // the counts by ancestor.
  std::optional<Bounded> bootstrap;
  // Otherwise: the rate is below this 95% bound (a stage without success
  // gives P below 1 - 0.05^(1/N), stage 0 without crossing Phi_0 below
  // -ln 0.05 over the site-steps), and the stage where it stopped.
  std::optional<double> rateBound;
  int stoppedAt = -1;
  std::int64_t ancestors = 0;  // behind the last interface reached
  // lambda* where p_B crosses 1/2 (log p_B linear between interfaces). Its
  // interval: the percentiles of the resamples' lambda* (the bootstrap's
  // resamples), else where the committor's interval crosses 1/2.
  std::optional<Bounded> critical;
};

FfsEstimate estimateOf(const FfsMeasured& measured);
