/*
 * Walks the template once, with `done` as the end of the text already written and `at` as the @
 * being tried, so literal text is copied only when a placeholder matches or the scan ends.
 */
#include "io/template_fill.h"

std::string filledTemplate(std::string_view text, const std::vector<Placeholder>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at)) {
    const std::size_t end = text.find('@', at + 1);
    if (end == std::string_view::npos) break;
    const std::string_view name = text.substr(at + 1, end - at - 1);
    const Placeholder* found = nullptr;
    for (const Placeholder& value : values) {
      // The search goes on after a match, so of several entries with one name the last wins.
      if (value.name == name) found = &value;
    }
    if (found == nullptr) {
      at = end;  // the closing @ may open the next placeholder
      continue;
    }
    out.append(text, done, at - done);
    out += found->value;
    done = end + 1;
    at = done;
  }
  out.append(text, done, std::string_view::npos);
  return out;
}
