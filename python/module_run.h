#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "model/run_settings.h"
#include "scan/scan_lattice.h"

// The run and what Python reads of it. The engine is stepped without the
// GIL, so `busy` keeps two Python threads from stepping or reading one run
// at once; it is only ever locked with the GIL released.
class ModuleRun {
 public:
  ModuleRun(pybind11::object second, const RunSettings& settings, ScanLattice torus)
      : second_(std::move(second)),
        settings_(settings),
        torus_(std::move(torus)),
        a_(torus_.particleCount(speciesA)),
        b_(torus_.particleCount(speciesB)) {}

  pybind11::object second_;
  RunSettings settings_;
  ScanLattice torus_;
  int a_ = 0;
  int b_ = 0;
  std::atomic<std::int64_t> step_{0};
  std::mutex busy_;

  int rows() const { return torus_.rowCount(); }
  int cols() const { return torus_.colCount(); }
  void stepOnce() { advance(1); }
  // Several steps in one call, which a run in bands with the counter
  // generator takes several at each hand-off of its threads.
  void advance(std::int64_t steps, StepCounts* eachStep = nullptr) {
    torus_.advance(steps, eachStep);
    step_.store(step_.load(std::memory_order_relaxed) + steps, std::memory_order_relaxed);
  }
};

// What Run.record() returns, with the run's parameters, so that its pictures
// say which run they show.
struct Recording {
  pybind11::array_t<std::uint8_t> states;
  pybind11::array_t<std::int32_t> departures;
  pybind11::array_t<std::int64_t> current;
  std::int64_t firstStep = 0;
  std::int64_t every = 1;
  pybind11::object second;
  RunSettings settings;
};
