#pragma once

#include <string>
#include <string_view>
#include <vector>

// A value for a template's @NAME@ placeholder.
struct Placeholder {
  std::string_view name;  // without the @ signs
  std::string value;
};

// The template with each @NAME@ that `values` names replaced by its value,
// in one pass, so that no value's own text (a script, a compiled module) is
// read for placeholders. An @ that starts no named placeholder stays as it is.
std::string filledTemplate(std::string_view text, const std::vector<Placeholder>& values);
