/*
 * Builds JSON by appending text. Only strings and field names are escaped; array items and field
 * values go in unchecked, so the caller must pass valid JSON.
 */
#include "io/json.h"

#include <cstdio>
#include <utility>

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, or the bytes of UTF-8 text would count as below 0x20 where char is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string jsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t k = 0; k < items.size(); ++k) out += (k == 0 ? "" : ",") + items[k];
  return out + "]";
}

JsonObject& JsonObject::field(std::string_view name, std::string_view json) {
  // Empty means the lone "{", so a longer text already holds a field.
  if (fields_.size() > 1) fields_ += ",";
  fields_ += jsonString(name);
  fields_ += ":";
  fields_ += json;
  return *this;
}

std::string JsonObject::text() {
  std::string out = std::move(fields_);
  fields_ = "{";
  out += '}';
  return out;
}
