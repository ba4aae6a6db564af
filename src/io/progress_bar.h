#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Units done of the total (runs of a scan, steps of a run), the rate and
// the time left, redrawn in place on standard error a few times a second.
// Draws nothing when disabled.
class ProgressBar {
 public:
  ProgressBar(std::uint64_t total, bool enabled, std::string unit = "runs");

  void update(std::uint64_t done);
  // Draws the last state and ends its line, so that what follows starts on
  // a line of its own.
  void finish();

  // The line for `done` units after `seconds`, fitted to `width` columns.
  static std::string line(std::uint64_t done, std::uint64_t total, double seconds, int width,
                          const std::string& unit = "runs");

 private:
  void draw(std::uint64_t done);

  std::uint64_t total_ = 0;
  bool enabled_ = false;
  std::string unit_;
  bool drawn_ = false;
  std::uint64_t done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};
