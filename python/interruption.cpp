#include "python/interruption.h"

#include <pybind11/pybind11.h>

namespace {

// Short enough to feel immediate, long enough that taking the GIL costs
// nothing measurable.
constexpr std::chrono::milliseconds pollPeriod{5};

}  // namespace

bool SignalPoll::interrupted() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastCheck_ < pollPeriod) return false;
  lastCheck_ = now;
  const pybind11::gil_scoped_acquire hold;
  return PyErr_CheckSignals() != 0;
}
