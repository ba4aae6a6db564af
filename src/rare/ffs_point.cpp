#include "rare/ffs_point.h"

std::uint64_t progressUnits(const FfsPlan& plan) {
  return static_cast<std::uint64_t>(plan.trials) * static_cast<std::uint64_t>(plan.stageCount());
}

std::optional<FfsPointRun> runFfsPoint(const FfsPlan& plan, const FfsPoint& point, int threads,
                                       const std::function<void(std::uint64_t)>& progress,
                                       const std::atomic<bool>& stop) {
  FfsPointRun run;
  run.measured.interfaces = plan.interfaces;
  const auto units = static_cast<std::uint64_t>(plan.trials);
  std::optional<FreeOutcome> free = runFreeStage(plan, point, threads, progress, stop);
  if (!free) return std::nullopt;
  run.measured.free = free->stage;
  run.measured.ancestors.push_back(ancestorCount(free->kept));
  run.kept.push_back(std::move(free->kept));
  for (int stage = 1; stage < plan.stageCount() && !run.kept.back().empty(); ++stage) {
    const std::uint64_t before = units * static_cast<std::uint64_t>(stage);
    std::optional<TrialOutcome> trials = runTrialStage(
        plan, point, stage, run.kept.back(), 0, plan.trials, threads,
        [&](std::uint64_t done) { progress(before + done); }, stop);
    if (!trials) return std::nullopt;
    run.measured.stages.push_back(trials->stage);
    run.measured.ancestors.push_back(ancestorCount(trials->kept));
    // Only the last interface's states are wanted once the next stage has run.
    run.kept.back().clear();
    run.kept.back().shrink_to_fit();
    run.kept.push_back(std::move(trials->kept));
  }
  progress(progressUnits(plan));
  return run;
}
