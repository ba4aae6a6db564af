/*
 * Turns the text of list options into numbers and torus sizes, and numbers back into text. Each
 * list parser splits its text into entries, sends an entry with a colon to a range expander and
 * parses the others singly, then appends to one vector in the order given, duplicates kept. The
 * first bad entry ends the parse: the message goes into the caller's error string and nullopt
 * comes back, so the values gathered so far are dropped. Probabilities go through strtod with
 * extra checks, whole numbers through an integer parser with its own overflow test.
 */
#include "io/value_lists.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "io/fields.h"

namespace {

// Owned copies, because strtod needs a terminated string and a string_view does not promise one.
std::vector<std::string> textsOf(const std::vector<std::string_view>& fields) {
  return {fields.begin(), fields.end()};
}

// A list stops at maximumListValues, so that a range cannot fill the memory.
bool withinListBound(std::size_t count, std::string& error) {
  if (count <= maximumListValues) return true;
  error = "more than " + std::to_string(maximumListValues) + " values";
  return false;
}

// A decimal number, nothing before or after it. strtod alone would accept
// blanks in front, "inf", "nan" and hexadecimal. A number so close to 0 that
// a double keeps fewer of its digits is refused as such; one past the
// doubles' range reads as infinite, outside any bound the caller checks.
std::optional<double> parseNumber(const std::string& text, std::string& error) {
  const auto allowed = [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
  };
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an older ERANGE would
  // be taken for this number's.
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // The end check catches what the character set lets through: "0.5e" and "1.2.3" are made of
  // allowed characters, but strtod stops before their end.
  if (text.empty() || !std::all_of(text.begin(), text.end(), allowed) ||
      end != text.c_str() + text.size()) {
    error = "'" + text + "' is not a number";
    return std::nullopt;
  }
  // ERANGE is also set on overflow, where the result is infinite; the magnitude test picks out
  // underflow alone.
  if (errno == ERANGE && std::fabs(value) < 1) {
    error = text + " is too close to 0 to be read exactly: give 0, or at least " +
            shortestDecimal(DBL_MIN);
    return std::nullopt;
  }
  return value;
}

// Digits after the decimal point, or -1 when the text has an exponent.
int decimalsOf(const std::string& text) {
  if (text.find_first_of("eE") != std::string::npos) return -1;
  const std::size_t point = text.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

double roundedToDecimals(double value, int decimals) {
  char rounded[64];
  std::snprintf(rounded, sizeof rounded, "%.*f", decimals, value);
  return std::strtod(rounded, nullptr);
}

bool isProbability(double value) { return value >= 0.0 && value <= 1.0; }

// Appends the values of one FROM:TO:STEP entry to those already in the list. On failure the vector
// may hold part of the range, so the caller must drop it.
bool appendRange(const std::string& item, std::vector<double>& values, std::string& error) {
  const std::vector<std::string> parts = textsOf(splitFields(item, ':'));
  if (parts.size() != 3) {
    error = "'" + item + "' is not a value or a FROM:TO:STEP range";
    return false;
  }
  std::optional<double> bound[3];
  int decimals = 0;
  for (int k = 0; k < 3; ++k) {
    std::string fault;
    bound[k] = parseNumber(parts[static_cast<std::size_t>(k)], fault);
    if (!bound[k]) {
      error = fault.append(" (in '").append(item).append("')");
      return false;
    }
    const int places = decimalsOf(parts[static_cast<std::size_t>(k)]);
    // One part with an exponent makes the count -1 for good, which turns the rounding below off
    // for the whole range.
    decimals = (places < 0 || decimals < 0) ? -1 : std::max(decimals, places);
  }
  const double from = *bound[0];
  const double to = *bound[1];
  const double step = *bound[2];
  if (!isProbability(from) || !isProbability(to)) {
    error = "range '" + item + "' goes outside [0, 1]";
    return false;
  }
  // Keeps the division by step below from dividing by zero.
  if (!(step > 0)) {
    error = "range '" + item + "' needs a step above 0";
    return false;
  }
  // A step past the doubles' range reads as infinite, and 0 times it is NaN.
  if (!std::isfinite(step)) {
    error = "range '" + item + "' has a step past the largest number";
    return false;
  }
  if (from > to) {
    error = "range '" + item + "' starts above its end";
    return false;
  }
  // A last value that misses TO only by rounding still belongs to the range.
  const double span = (to - from) / step;
  // Tested before the cast to size_t, which is undefined for a double too large for it, and before
  // anything is appended.
  if (span >= static_cast<double>(maximumListValues)) {
    error = "range '" + item + "' has more than " + std::to_string(maximumListValues) + " values";
    return false;
  }
  // The slack keeps an end point lost to rounding. For 0.3:0.7:0.2 the span comes out just under
  // 2, and floor alone would give 1 and drop 0.7; with 1e-9 added it gives 2, hence the three
  // values 0.3, 0.5 and 0.7.
  const auto count = static_cast<std::size_t>(std::floor(span + 1e-9)) + 1;
  for (std::size_t k = 0; k < count; ++k) {
    // Computed from k each time rather than by repeated addition, so that rounding errors do not
    // pile up along the range.
    double value = from + static_cast<double>(k) * step;
    if (decimals >= 0) value = roundedToDecimals(value, decimals);
    // The slack in the count can put the last value a hair above TO.
    value = std::min(value, to);
    // Every value a range gives is a number within its bounds.
    if (!std::isfinite(value) || value < from) {
      error = "range '" + item + "' gives no number at its value " + std::to_string(k + 1);
      return false;
    }
    values.push_back(value);
  }
  return true;
}

std::optional<int> parseSide(const std::string& text) {
  const std::optional<std::int64_t> side = parseWhole(text, 1, maximumSide);
  if (!side) return std::nullopt;
  return static_cast<int>(*side);
}

}  // namespace

std::optional<std::vector<double>> parseProbabilityList(const std::string& text,
                                                        std::string& error) {
  std::vector<double> values;
  for (const std::string& item : textsOf(splitFields(text))) {
    if (item.empty()) {
      error = text.empty() ? "empty list" : "empty entry in '" + text + "'";
      return std::nullopt;
    }
    if (item.find(':') != std::string::npos) {
      if (!appendRange(item, values, error)) return std::nullopt;
    } else {
      const std::optional<double> value = parseNumber(item, error);
      if (!value) return std::nullopt;
      if (!isProbability(*value)) {
        error = item + " is outside [0, 1]";
        return std::nullopt;
      }
      values.push_back(*value);
    }
    // Checked after each entry. A single range is bounded in appendRange, so the vector passes the
    // limit by no more than one entry's values before the list is refused.
    if (!withinListBound(values.size(), error)) return std::nullopt;
  }
  return values;
}

namespace {

// FROM:TO:STEP adds STEP, FROM:TO:xF multiplies by F, up to TO.
bool appendWholeRange(const std::string& item, std::int64_t low, std::int64_t high,
                      std::vector<std::int64_t>& values, std::string& error) {
  const std::vector<std::string> parts = textsOf(splitFields(item, ':'));
  const bool geometric = parts.size() == 3 && !parts[2].empty() && parts[2][0] == 'x';
  const std::optional<std::int64_t> from =
      parts.size() == 3 ? parseWhole(parts[0], low, high) : std::nullopt;
  const std::optional<std::int64_t> to =
      parts.size() == 3 ? parseWhole(parts[1], low, high) : std::nullopt;
  // The least step is 1 and the least factor 2, since a step of 0 or a factor of 1 would leave the
  // loop below on the same value forever.
  const std::optional<std::int64_t> step =
      parts.size() == 3
          ? parseWhole(geometric ? parts[2].substr(1) : parts[2], geometric ? 2 : 1, high)
          : std::nullopt;
  // A geometric range from 0 would stay at 0, so it is refused with the malformed ones.
  if (!from || !to || !step || *from > *to || (geometric && *from == 0)) {
    error = "'" + item + "' is not a range FROM:TO:STEP or FROM:TO:xF of whole numbers from " +
            std::to_string(low) + " to " + std::to_string(high) +
            ", FROM not above TO, STEP from 1 and F from 2";
    return false;
  }
  for (std::int64_t value = *from; value <= *to;
       value = geometric ? value * *step : value + *step) {
    values.push_back(value);
    if (!withinListBound(values.size(), error)) return false;
    // Dividing avoids forming the product. In 1000:100000:x10, 10000 is not above 100000 / 10 and
    // the loop goes on; 100000 is, and it ends there.
    if (geometric && value > *to / *step) break;  // the next would pass TO, or overflow
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::int64_t>> parseWholeList(const std::string& text, std::int64_t low,
                                                        std::int64_t high, std::string& error) {
  std::vector<std::int64_t> values;
  for (const std::string& item : textsOf(splitFields(text))) {
    if (item.find(':') != std::string::npos) {
      if (!appendWholeRange(item, low, high, values, error)) return std::nullopt;
      continue;
    }
    // An empty entry fails here too, as parseWhole finds no digit in it.
    const std::optional<std::int64_t> value = parseWhole(item, low, high, error);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  if (!withinListBound(values.size(), error)) return std::nullopt;
  return values;
}

std::optional<std::vector<TorusSize>> parseSizeList(const std::string& text, std::string& error) {
  std::vector<TorusSize> sizes;
  for (const std::string& item : textsOf(splitFields(text))) {
    // The colon is looked for before the x, because a geometric range such as 32:256:x2 holds
    // both.
    if (item.find(':') != std::string::npos) {
      std::vector<std::int64_t> sides;
      if (!appendWholeRange(item, 1, maximumSide, sides, error)) return std::nullopt;
      for (const std::int64_t side : sides)
        sizes.push_back({static_cast<int>(side), static_cast<int>(side)});
      continue;
    }
    // Splits at the first x only: "17x23x5" leaves "23x5" for the columns, which parseSide
    // refuses, as it does the empty side of "x5".
    const std::size_t times = item.find_first_of("xX");
    std::optional<int> rows;
    std::optional<int> cols;
    if (times == std::string::npos) {
      rows = parseSide(item);
      cols = rows;
    } else {
      rows = parseSide(item.substr(0, times));
      cols = parseSide(item.substr(times + 1));
    }
    if (!rows || !cols) {
      error = "'" + item + "' is not a size N or RxC of whole numbers from 1 to " +
              std::to_string(maximumSide);
      return std::nullopt;
    }
    sizes.push_back({*rows, *cols});
    if (sizes.size() > maximumListValues) {
      error = "more than " + std::to_string(maximumListValues) + " sizes";
      return std::nullopt;
    }
  }
  return sizes;
}

std::optional<std::int64_t> parseWhole(const std::string& text, std::int64_t low,
                                       std::int64_t high) {
  const bool negative = !text.empty() && text[0] == '-';
  std::size_t k = (negative || (!text.empty() && text[0] == '+')) ? 1 : 0;
  // Empty text or a sign alone has no digits.
  if (k == text.size()) return std::nullopt;
  // Gathered as a negative number, whose range reaches one further.
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    const int digit = text[k] - '0';
    // Division truncates toward zero, so this refuses exactly the digits that would pass the least
    // value. With -922337203685477580 gathered, a digit 8 still fits and gives the least value
    // itself, while a 9 is refused.
    if (value < (least + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  // The least value has no positive counterpart in 64 bits, so negating it would overflow.
  if (!negative && value == least) return std::nullopt;
  if (!negative) value = -value;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Leaves the error string untouched when the number is good.
std::optional<std::int64_t> parseWhole(const std::string& text, std::int64_t low, std::int64_t high,
                                       std::string& error) {
  const std::optional<std::int64_t> value = parseWhole(text, low, high);
  if (!value) {
    error = "'" + text + "' is not a whole number from " + std::to_string(low) + " to " +
            std::to_string(high);
  }
  return value;
}

std::string nameOf(const TorusSize& size) {
  return std::to_string(size.rows) + "x" + std::to_string(size.cols);
}

std::string shortestDecimal(double value) {
  char text[32];
  // Tries one more significant digit at a time until the text reads back equal: 0.1 stops at the
  // first. 17 digits are enough for every finite double, and the longest such text, with sign,
  // point and exponent, fits the buffer.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}
