/*
 * Decodes UTF-8 strictly, one sequence at a time, and builds message text on that decoder: a
 * sequence it accepts is copied whole, a byte it refuses is escaped alone. Memory sizes are
 * formatted separately.
 */
#include "io/text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

// `at` must be below text.size(), as the lead byte is read before any bound is checked.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(k) & 0x3Fu);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // `lowest` catches overlong forms: E0 80 80 has a valid shape but decodes to 0, below 0x800.
  return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

std::string escapedText(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8SequenceLength(text, at);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (length == 0 || c < 0x20 || c == 0x7F) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15u];
    } else {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    // Only one byte is passed after an escape, so a valid character right behind a broken sequence
    // is still kept.
    ++at;
  }
  return out;
}

std::string gigabytes(long double bytes) {
  char text[64];
  // floor(x + 0.5) makes 2.5 into 3, where %.0Lf alone would round the tie to the even 2.
  std::snprintf(text, sizeof text, "%.0Lf GB", std::floor(bytes / (1u << 30) + 0.5L));
  return text;
}
