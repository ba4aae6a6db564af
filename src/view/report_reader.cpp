/*
 * Turns the text of a saved report into a Report, or into one error message naming the line, what
 * was expected and what was found. Reader splits the text into lines and hands them out in order,
 * while its nested Cursor parses the fields within a line. The first failure is kept and makes
 * later reads do nothing, so readReport() can call the parts in sequence and test once. When the
 * form is right, the check functions compare the numbers with each other: counts, currents, index
 * sums and autocorrelations.
 */
#include "view/report_reader.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "model/lattice.h"
#include "model/report_format.h"

namespace {

// The TOT of each step as printed, checked against its counts once read.
using PrintedCurrents = std::array<int, reportSteps>;

// A short, printable rendering of what was found, for the message.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (const char c : text.substr(0, 40)) {
    // isprint needs a value in the range of unsigned char; a byte above 127 could be negative as a
    // plain char.
    const auto u = static_cast<unsigned char>(c);
    if (std::isprint(u) != 0) {
      out += c;
    } else {
      // An escape is four characters and a terminating null, such as \x09 for a tab, so it fits.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
      out += escaped;
    }
  }
  return out + (text.size() > 40 ? "...\"" : "\"");
}

// Searching backwards from position 0 can match at the start alone, which makes rfind a test for a
// prefix.
bool isTraceLine(std::string_view line) {
  return line.rfind(rulePrefix, 0) == 0 || line.rfind(arrivalsPrefix, 0) == 0;
}

// Holds views into the text given to the constructor, so that text must outlive the Reader.
// `next_` counts the lines taken, and `tail_` is whatever follows the last line end.
class Reader {
 public:
  Reader(const std::string& name, const std::string& text) : name_(name) {
    std::size_t start = 0;
    // The bound includes text.size(), so a text that ends in a line end makes one more pass, finds
    // no further line end and leaves an empty tail. For "a\nb" the lines are "a" and the tail is
    // "b".
    while (start <= text.size()) {
      const std::size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        tail_ = std::string_view(text).substr(start);
        break;
      }
      std::string_view line = std::string_view(text).substr(start, end - start);
      // A platform text mode may have written line ends as CR LF, but then
      // all of them: one kind of line end per report.
      const bool crlf = !line.empty() && line.back() == '\r';
      if (crlf) line.remove_suffix(1);
      // The first line sets the kind of line end for the whole report.
      if (lines_.empty()) crlf_ = crlf;
      // Just the first odd line is noted here; take() reports it when reading gets there, so an
      // error on an earlier line comes first. The line is not yet stored, hence size() + 1.
      if (crlf != crlf_ && mixedLine_ == 0) mixedLine_ = lines_.size() + 1;
      lines_.push_back(line);
      start = end + 1;
    }
  }

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // After take() has advanced, the count of lines taken is also the 1-based number of the line
  // last returned.
  int lineNumber() const { return static_cast<int>(next_); }

  // Fails at the current line (1-based), unless a failure came first.
  void fail(int line, const std::string& expected, const std::string& found) {
    // Later failures are often consequences of the first, so they are dropped.
    if (failed()) return;
    error_ = name_ + ":" + std::to_string(line) + ": expected " + expected + ", found " + found;
  }

  // The next whole line, or nothing at the end of the text.
  std::optional<std::string_view> take(const std::string& expected) {
    if (failed()) return std::nullopt;
    if (next_ >= lines_.size()) {
      // A tail equal to the closing prompt is a normal ending, so lines are missing rather than
      // cut; any other text there is an unfinished line.
      const bool cutShort = !tail_.empty() && tail_ != closingPrompt;
      fail(static_cast<int>(next_) + 1, expected,
           cutShort ? "a line cut short: " + shown(tail_) : "the end of the report");
      return std::nullopt;
    }
    const std::string_view line = lines_[next_++];
    // `next_` is at least 1 here, so a mixedLine_ of 0, meaning no odd line, does not match.
    if (next_ == mixedLine_) {
      fail(lineNumber(),
           std::string("a line ending in ") + (crlf_ ? "CR LF" : "LF") + " as the first does",
           std::string("one ending in ") + (crlf_ ? "LF" : "CR LF"));
      return std::nullopt;
    }
    if (isTraceLine(line)) {
      fail(lineNumber(), expected, "a trace line (reports of a trace build are not read)");
      return std::nullopt;
    }
    return line;
  }

  void exact(std::string_view wanted, const std::string& what) {
    const auto line = take(what);
    // A missing line has already been reported by take(), so it needs no second message.
    if (line && *line != wanted) fail(lineNumber(), what, shown(*line));
  }

  // Unless the reader has failed, each row ends with exactly reportSize valid glyphs. The later
  // checks index rows without testing bounds and rely on this.
  void lattice(LatticeRows& rows) {
    for (std::string& row : rows) {
      const std::string what = "a lattice row of " + std::to_string(reportSize) + " characters \"" +
                               glyphA + "\", \"" + glyphB + "\" or blank";
      const auto line = take(what);
      if (!line) return;
      // The closing null makes the array a C string, which find_first_not_of needs to know where
      // the set of allowed glyphs ends.
      constexpr char glyphs[] = {glyphA, glyphB, glyphEmpty, '\0'};
      const bool valid =
          line->size() == reportSize && line->find_first_not_of(glyphs) == std::string_view::npos;
      // The row is still stored after a failure, but the next take() returns nothing and ends the
      // loop.
      if (!valid) fail(lineNumber(), what, shown(*line));
      row = std::string(*line);
    }
  }

  void autocorrelation(std::array<int, reportShifts>& values) {
    const std::string what = "\"" + std::string(autocorrelationLabel) + "\" and " +
                             std::to_string(reportShifts) + " values";
    const auto line = take(what);
    if (!line) return;
    Cursor cursor{*line, 0};
    if (!cursor.literal(autocorrelationLabel)) return fail(lineNumber(), what, shown(*line));
    for (int& value : values) {
      if (!cursor.literal(" ") || !cursor.integer(value)) {
        return fail(lineNumber(), "a blank and a number in the autocorrelation line",
                    shown(cursor.rest()));
      }
    }
    // Without this test, extra values or trailing blanks would pass unnoticed.
    if (!cursor.atEnd())
      fail(lineNumber(), "the end of the autocorrelation line", shown(cursor.rest()));
  }

  void step(int index, StepCounts& step, int& printedCurrent) {
    const std::string what = "the line of step " + std::to_string(index);
    const auto line = take(what);
    if (!line) return;
    Cursor cursor{*line, 0};
    int printedIndex = 0;
    // The printed index must equal the position of the line, so a step that is missing, repeated
    // or out of order is caught at the first line where the numbering breaks.
    if (!cursor.integer(printedIndex) || printedIndex != index || !cursor.literal(" ")) {
      return fail(lineNumber(), "step index " + std::to_string(index) + " and a blank",
                  shown(*line));
    }
    for (int s = 0; s < 2; ++s) {
      for (int d = 0; d < 4; ++d) {
        const std::string_view label = departureLabels[s][d];
        int count = 0;
        // Saved before parsing, because literal() moves the cursor past the label and the message
        // should show the field from its label on.
        const std::string_view field = cursor.rest();
        if (!cursor.literal(label) || !cursor.integer(count) || count < 0) {
          return fail(lineNumber(), "\"" + std::string(label) + "\" and a count", shown(field));
        }
        step.departures[s][d] = count;
      }
    }
    // The net current may be negative, unlike the counts above. It is handed back separately, so
    // that checkSteps() can compare it with the current computed from the counts.
    if (!cursor.literal(netCurrentLabel) || !cursor.integer(printedCurrent)) {
      return fail(lineNumber(), "\"" + std::string(netCurrentLabel) + "\" and a number",
                  shown(cursor.rest()));
    }
    if (!cursor.atEnd()) fail(lineNumber(), "the end of the step line", shown(cursor.rest()));
  }

  // After the last line: nothing, or the closing prompt with no line end,
  // as nelvar writes it: a line end after the prompt is some other program's.
  void end() {
    if (failed()) return;
    // Here the prompt was split off as a whole line because a line end follows it. It gets its own
    // message, since the general one below would show the very prompt it says it expected.
    if (next_ + 1 == lines_.size() && lines_[next_] == closingPrompt && tail_.empty()) {
      return fail(static_cast<int>(next_) + 1, "the closing prompt with no line end after it",
                  "a line end after it");
    }
    // All lines must be used up, and what follows the last line end must be empty or exactly the
    // prompt.
    const bool clean = next_ == lines_.size() && (tail_.empty() || tail_ == closingPrompt);
    if (!clean) {
      const std::string_view found = next_ < lines_.size() ? lines_[next_] : tail_;
      fail(static_cast<int>(next_) + 1, "the closing prompt or the end of the report",
           shown(found));
    }
  }

 private:
  struct Cursor {
    std::string_view text;
    std::size_t at = 0;

    bool literal(std::string_view wanted) {
      // `at` stays within the text, so substr does not throw; near the end it returns a shorter
      // piece, which fails the comparison. The cursor moves on a match alone.
      if (text.substr(at, wanted.size()) != wanted) return false;
      at += wanted.size();
      return true;
    }
    // A plain decimal as nelvar writes it: at most 9 digits, no leading
    // zeros, no "-0".
    bool integer(int& value) {
      const bool negative = at < text.size() && text[at] == '-';
      std::size_t end = at + (negative ? 1 : 0);
      const std::size_t digits = end;
      // Stopping at nine digits keeps the value within a 32-bit int, as 999999999 is below
      // 2147483647, so stoi cannot overflow.
      while (end < text.size() && end - digits < 9 &&
             std::isdigit(static_cast<unsigned char>(text[end])) != 0)
        ++end;
      // Rejects a number with no digits, and one with a tenth digit, which would otherwise be
      // split in two: 1234567890 must not be read as 123456789 followed by 0.
      if (end == digits ||
          (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0))
        return false;
      // "0" passes, while "07" and "-0" do not, so each value has a single spelling.
      if (text[digits] == '0' && (end - digits > 1 || negative)) return false;
      value = std::stoi(std::string(text.substr(at, end - at)));
      at = end;
      return true;
    }
    bool atEnd() const { return at == text.size(); }
    std::string_view rest() const { return text.substr(at); }
  };

  std::string name_;
  // Views without their line ends; a carriage return before the line feed is removed too.
  std::vector<std::string_view> lines_;
  std::string_view tail_;
  std::size_t next_ = 0;
  bool crlf_ = false;
  std::size_t mixedLine_ = 0;  // 1-based; 0 when every line ends alike
  std::string error_;
};

// The autocorrelation that a printed lattice has, computed by the model itself.
std::array<int, reportShifts> autocorrelationOf(const LatticeRows& rows) {
  Lattice printed(reportSize, reportSize, 0.0, 0);
  for (int i = 0; i < reportSize; ++i) {
    for (int j = 0; j < reportSize; ++j) {
      const char glyph = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      // Empty sites are not written, so this relies on the fill at density 0 leaving the lattice
      // without particles.
      if (glyph != glyphEmpty)
        printed.at(i, j) = Cell::particle(glyph == glyphA ? speciesA : speciesB, north);
    }
  }
  std::array<int, reportShifts> values{};
  for (int d = 0; d < reportShifts; ++d)
    values[static_cast<std::size_t>(d)] = printed.autocorrelationAt(d);
  return values;
}

// Sum of the row (or column) indices of the particles of one species.
int indexSum(const LatticeRows& rows, char glyph, bool byColumn) {
  int sum = 0;
  for (int i = 0; i < reportSize; ++i) {
    for (int j = 0; j < reportSize; ++j) {
      if (rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == glyph)
        sum += byColumn ? j : i;
    }
  }
  return sum;
}

// The % operator keeps the sign of its left side, so the size is added before the second %: -2
// with size 10 gives -2, then 8.
int modulo(long long value, int size) { return static_cast<int>(((value % size) + size) % size); }

// Each N departure moves a particle one row on and each S one row back (a
// wrap of the torus changes the sum by a multiple of its size), and E and
// W likewise for columns: so the departures fix how far each species' sum
// of indices moves, modulo the size. A copied step line or counts moved between
// directions with the same TOT rarely keep that.
void checkDisplacements(const Report& report, Reader& reader) {
  // These names serve the message alone; index 0 is the row axis and 1 the column axis, as in the
  // loop below.
  constexpr const char* axes[2] = {"row", "column"};
  constexpr const char* pairs[2] = {"N - S", "E - O"};
  for (std::size_t s = 0; s < 2; ++s) {
    const char glyph = s == 0 ? glyphA : glyphB;
    for (int axis = 0; axis < 2; ++axis) {
      long long moved = 0;
      for (const StepCounts& step : report.steps) {
        const auto& counts = step.departures[s];
        moved += axis == 0 ? counts[north] - counts[south] : counts[east] - counts[west];
      }
      // Both sides are reduced to 0 up to size - 1 before comparing. With size 10, 3 N and 5 S
      // departures give -2, so 8; row sums of 45 before and 43 after also give -2, so 8, and
      // agree.
      const int expected = modulo(moved, reportSize);
      const int found = modulo(
          indexSum(report.final, glyph, axis == 1) - indexSum(report.initial, glyph, axis == 1),
          reportSize);
      if (expected != found) {
        reader.fail(finalFirstRowLine,
                    std::string("a final lattice whose ") + glyph + " " + axes[axis] +
                        " indices sum to " + std::to_string(expected) +
                        " more than the initial one's (modulo " + std::to_string(reportSize) +
                        "), as the " + glyph + " " + pairs[axis] + " departures give",
                    std::to_string(found) + " more");
      }
    }
  }
}

// No step moves more particles than there are, and each TOT is the net
// current of its counts.
void checkSteps(const Report& report, const PrintedCurrents& printed, Reader& reader) {
  // The initial counts bound each step of the run, because particles move but are neither added
  // nor removed.
  const int countA = countOf(report.initial, glyphA);
  const int countB = countOf(report.initial, glyphB);
  // Wide sums: a count may have up to nine digits until it is bounded here.
  for (std::size_t t = 0; t < report.steps.size(); ++t) {
    const StepCounts& step = report.steps[t];
    const int line = firstStepLine + static_cast<int>(t);
    std::int64_t departedA = 0;
    std::int64_t departedB = 0;
    for (int d = 0; d < 4; ++d) {
      departedA += step.departures[0][d];
      departedB += step.departures[1][d];
    }
    if (departedA > countA || departedB > countB) {
      reader.fail(line,
                  "at most " + std::to_string(countA) + " departures of A and " +
                      std::to_string(countB) + " of B, the particles on the lattice",
                  std::to_string(departedA) + " and " + std::to_string(departedB));
    }
    if (printed[t] != step.netCurrent()) {
      reader.fail(line,
                  "\"" + std::string(netCurrentLabel) + "\" " + std::to_string(step.netCurrent()) +
                      ", the net current of the eight counts",
                  std::to_string(printed[t]));
    }
  }
  // This comes after the loop because the final lattice is printed below the steps, and a wrong
  // step line should be reported first.
  if (countOf(report.final, glyphA) != countA || countOf(report.final, glyphB) != countB) {
    reader.fail(finalFirstRowLine,
                "a final lattice with the initial " + std::to_string(countA) + " A and " +
                    std::to_string(countB) + " B",
                std::to_string(countOf(report.final, glyphA)) + " A and " +
                    std::to_string(countOf(report.final, glyphB)) + " B");
  }
}

void checkAutocorrelation(const LatticeRows& rows, const std::array<int, reportShifts>& printed,
                          int line, Reader& reader) {
  // Recomputing from the printed lattice ties the two together: a changed glyph or a changed value
  // shows up as a mismatch at some shift, unless the change leaves the autocorrelation as it was.
  const std::array<int, reportShifts> computed = autocorrelationOf(rows);
  for (std::size_t d = 0; d < computed.size(); ++d) {
    if (printed[d] != computed[d]) {
      reader.fail(line,
                  "autocorrelation " + std::to_string(computed[d]) + " at shift " +
                      std::to_string(d) + ", as the lattice above gives",
                  std::to_string(printed[d]));
    }
  }
}

// Needs a report that was read without failure, with full rows and all counts filled in. The order
// decides which message survives, since fail() keeps the first: a bad step is reported ahead of a
// wrong autocorrelation, even the initial one.
void checkNumbers(const Report& report, const PrintedCurrents& printed, Reader& reader) {
  checkSteps(report, printed, reader);
  if (!reader.failed()) checkDisplacements(report, reader);
  checkAutocorrelation(report.initial, report.initialAutocorrelation, initialAutocorrelationLine,
                       reader);
  checkAutocorrelation(report.final, report.finalAutocorrelation, finalAutocorrelationLine, reader);
}

}  // namespace

std::optional<Report> readReport(const std::string& name, const std::string& text,
                                 std::string& error) {
  Reader reader(name, text);
  Report report;
  report.name = name;
  // Reported before any reading, so that an empty input gets this message rather than one about a
  // missing header.
  if (text.empty()) reader.fail(1, "a nelvar report", "an empty input");
  // The calls follow the order of lines in a report, each taking up where the last one stopped.
  // None is tested on its own, because after a failure the rest return without reading.
  reader.exact(initialHeader, "the header \"" + std::string(initialHeader) + "\"");
  reader.lattice(report.initial);
  reader.exact("", "the empty line after the lattice");
  reader.autocorrelation(report.initialAutocorrelation);
  // Kept outside the report, which stores the counts; once checked, the printed values hold
  // nothing more.
  PrintedCurrents printed{};
  for (int t = 0; t < reportSteps; ++t) {
    const auto k = static_cast<std::size_t>(t);
    reader.step(t, report.steps[k], printed[k]);
  }
  reader.exact(finalHeader, "the header \"" + std::string(finalHeader) + "\"");
  reader.lattice(report.final);
  reader.exact("", "the empty line after the lattice");
  reader.autocorrelation(report.finalAutocorrelation);
  reader.end();
  // The numbers are checked after the whole form is known to be right, as a half-read report has
  // short rows and zero counts that would give misleading results.
  if (!reader.failed()) checkNumbers(report, printed, reader);
  if (reader.failed()) {
    error = reader.error();
    return std::nullopt;
  }
  return report;
}
