/*
 * Turns each group of up to three bytes into four base64 digits, padding a short last group with
 * '='.
 */
#include "io/base64.h"

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t k = 0; k < bytes.size(); k += 3) {
    const std::uint32_t a = bytes[k];
    const std::uint32_t b = k + 1 < bytes.size() ? bytes[k + 1] : 0u;
    const std::uint32_t c = k + 2 < bytes.size() ? bytes[k + 2] : 0u;
    // Three bytes make 24 bits, cut into four 6-bit indices: the lone byte 0x4D gives 19 and 16,
    // so "TQ==".
    const std::uint32_t triple = (a << 16) | (b << 8) | c;
    out += digits[(triple >> 18) & 63u];
    out += digits[(triple >> 12) & 63u];
    out += k + 1 < bytes.size() ? digits[(triple >> 6) & 63u] : '=';
    out += k + 2 < bytes.size() ? digits[triple & 63u] : '=';
  }
  return out;
}
