/*
 * Cuts text into views at a separator and strips line ends, without copying characters. The
 * overload that returns a vector leaves the work to the one that fills the caller's.
 */
#include "io/fields.h"

#include <algorithm>

void splitFields(std::string_view text, char separator, std::vector<std::string_view>& fields) {
  fields.clear();
  // There is one field more than separators, so the pushes below never reallocate.
  fields.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), separator)) + 1);
  for (;;) {
    const std::size_t at = text.find(separator);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> splitFields(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  splitFields(text, separator, fields);
  return fields;
}

std::string_view withoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}
