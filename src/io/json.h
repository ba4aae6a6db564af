#pragma once

#include <string>
#include <string_view>
#include <vector>

// Data written as JSON for a page's script, which reads it with JSON.parse
// from a <script type="application/json"> element.

// A JSON string: quotes, backslashes and control characters escaped, and
// '<' written as \u003c, so that no text can close the element holding it.
std::string jsonString(std::string_view text);

// The items, each already JSON, as an array.
std::string jsonArray(const std::vector<std::string>& items);

// An object built field by field, in the order given.
class JsonObject {
 public:
  // `json` is the field's value, already JSON.
  JsonObject& field(std::string_view name, std::string_view json);
  // The object's text, moved out: the object is left empty. A page's data
  // can be most of the page, so it is not copied.
  std::string text();

 private:
  std::string fields_ = "{";
};
