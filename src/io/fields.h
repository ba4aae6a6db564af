#pragma once

#include <string>
#include <string_view>
#include <vector>

// The one splitter of a line or a list into fields: "a,,b" is three fields,
// "" one empty field, and nothing is trimmed or unquoted. The views point
// into `text`.
std::vector<std::string_view> splitFields(std::string_view text, char separator = ',');
// The same into `fields`, reusing its storage (a reader of many lines).
void splitFields(std::string_view text, char separator, std::vector<std::string_view>& fields);

// A line without its line end, "\n" or "\r\n".
std::string_view withoutLineEnd(std::string_view line);
