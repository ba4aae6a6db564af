/*
 * Draws a progress line on standard error, overwriting it in place. An update records its count
 * but draws only when enough time has passed since the last drawing, while finish draws the
 * recorded count regardless and ends the line. Both go through draw, which measures time from the
 * object's construction and leaves the layout to the static line function, whose text depends on
 * its arguments alone.
 */
#include "io/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "io/system.h"

namespace {

constexpr std::chrono::milliseconds redrawPeriod{100};

// Rounds up, so 59.2 seconds shows as 1:00 and a last fraction of a second as 0:01; 3725 seconds
// gives 1:02:05.
std::string duration(double seconds) {
  const auto whole = static_cast<long long>(std::ceil(seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

ProgressBar::ProgressBar(std::uint64_t total, bool enabled, std::string unit)
    : total_(total),
      enabled_(enabled),
      unit_(std::move(unit)),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

std::string ProgressBar::line(std::uint64_t done, std::uint64_t total, double seconds, int width,
                              const std::string& unit) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  // Units done padded to the width of the total, so that the bar keeps its place.
  const std::string totalText = std::to_string(total);
  std::string counts = std::to_string(done);
  counts.insert(0, totalText.size() > counts.size() ? totalText.size() - counts.size() : 0, ' ');
  counts += "/" + totalText + " " + unit;
  char rateText[48];
  std::snprintf(rateText, sizeof rateText, "%.0f %s/s", rate, unit.c_str());
  std::string left = "--:-- left";
  if (done == total) {
    left = duration(seconds) + " total";
  } else if (rate > 0) {
    // The subtraction is unsigned, so done must not exceed total.
    left = duration(static_cast<double>(total - done) / rate) + " left";
  }
  const std::string tail = " " + counts + "  " + rateText + "  " + left;
  // Room for the rate and time left at their widest, for the same reason.
  const int barWidth = std::min(40, width - 3 - static_cast<int>(counts.size()) - 34);
  // The 3 above is the two brackets and the space before the counts. At 80 columns, 500 of 1000
  // runs takes 14 characters with its padding and leaves 80 - 3 - 14 - 34 = 29 for the bar. Below
  // 5 the text goes out alone, without its leading spaces.
  if (barWidth < 5) return tail.substr(tail.find_first_not_of(' '));
  // A total of 0 draws a full bar instead of dividing by zero. Fractions are cut: half of 29
  // columns is 14.5, drawn as 14 marks and 15 dots.
  const auto filled =
      static_cast<int>(total == 0 ? barWidth
                                  : static_cast<double>(barWidth) * static_cast<double>(done) /
                                        static_cast<double>(total));
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]" + tail;
}

void ProgressBar::update(std::uint64_t done) {
  if (!enabled_) return;
  // Stored before the time check, so that finish can show a count whose own drawing was skipped.
  done_ = done;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - lastDraw_ < redrawPeriod) return;
  lastDraw_ = now;
  draw(done);
}

void ProgressBar::draw(std::uint64_t done) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  // \r and clear to the end of the line: the new line may be shorter.
  const std::string text =
      "\r" + line(done, total_, elapsed.count(), standardErrorColumns(), unit_) + "\033[K";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::finish() {
  if (!enabled_) return;
  draw(done_);
  std::fputs("\n", stderr);
  std::fflush(stderr);
}
