/*
 * Checks `readReport` from both sides: the golden reports are read with known numbers, with or
 * without the closing prompt and with either line ending, and broken ones are refused. A table of
 * edits pins the exact message for each kind of damage, and a run of random one-byte edits shows
 * that none of them slips through. Each edit starts from the golden dense text, so the expected
 * line numbers and counts are those of that report.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "support/view_support.h"
#include "view/report_reader.h"

namespace {

// The last text of a golden report. Its length is used to cut it off, so it must match to the
// closing blank.
const std::string prompt = "Premi un tasto per finire ";

TEST(ReportReader, ReadsBothReferenceReports) {
  const Report dense = readText(goldenText("dense"));
  EXPECT_EQ(dense.initial[0], "  B BAB   B BB A     B BBA AB ");
  EXPECT_EQ(dense.initialAutocorrelation[0], 465);
  EXPECT_EQ(dense.initialAutocorrelation[4], -32);
  EXPECT_EQ(dense.steps[0].departures[0][0], 46);
  // The first index is the species (A, B), the second the direction in the order N, E, S, O: this
  // is B_O.
  EXPECT_EQ(dense.steps[0].departures[1][3], 36);
  // A counts N and E as forward, B counts S and O: (46 + 33 - 2 - 0) + (37 + 36 - 8 - 4) = 77 + 61
  // = 138.
  EXPECT_EQ(dense.steps[0].netCurrent(), 138);
  // 231 A and 234 B, the same 465 as the initial autocorrelation at shift 0: the particles are
  // conserved.
  EXPECT_EQ(countOf(dense.final, 'A') + countOf(dense.final, 'B'), 465);

  const Report sparse = readText(goldenText("sparse"));
  EXPECT_EQ(sparse.finalAutocorrelation[0], 82);
}

TEST(ReportReader, AcceptsAReportWithoutThePromptOrWithCarriageReturns) {
  std::string text = goldenText("dense");
  // Cuts by length alone, so it relies on the golden text ending in the prompt.
  text.resize(text.size() - prompt.size());
  EXPECT_EQ(readText(text).steps[7].netCurrent(),
            readText(goldenText("dense")).steps[7].netCurrent());
  // Every line end is changed here; a mixture is refused, as two cases of the table below show.
  EXPECT_EQ(readText(std::regex_replace(text, std::regex("\n"), "\r\n")).initialAutocorrelation[0],
            465);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // An edit whose target is gone fails here with the text it looked for, instead of leaving the
  // report whole and the case failing for an unclear reason.
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string withoutLine(const std::string& text, int line) {
  std::istringstream in(text);
  std::string out;
  std::string content;
  for (int k = 1; std::getline(in, content); ++k) {
    if (k != line) out += content + (in.eof() ? "" : "\n");
  }
  return out;
}

// One row of the table: the test's name suffix, the edit applied to the golden dense report, and
// the whole message expected. The name must be unique and made of letters and digits, since
// GoogleTest builds the test name from it.
struct BrokenCase {
  const char* name;
  std::function<std::string(const std::string&)> breakIt;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenReport : public ::testing::TestWithParam<BrokenCase> {};

// Runs once per row of the table. The name passed to `readReport` is the prefix of each message.
TEST_P(BrokenReport, IsRefusedWithWhereAndWhatWasExpected) {
  std::string error;
  EXPECT_FALSE(readReport("run.txt", GetParam().breakIt(goldenText("dense")), error).has_value());
  EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenReport,
    ::testing::Values(
        BrokenCase{"Empty", [](const std::string&) { return std::string(); },
                   "run.txt:1: expected a nelvar report, found an empty input"},
        BrokenCase{
            "CutMidLine",
            [](const std::string& report) { return report.substr(0, report.find("52  A_N") + 9); },
            "run.txt:86: expected the line of step 52, found a line cut short: \"52  A_N 2\""},
        BrokenCase{
            "CutAtLineEnd",
            [](const std::string& report) { return report.substr(0, report.find("Stato Finale")); },
            "run.txt:134: expected the header \"Stato Finale \", found the end of the report"},
        BrokenCase{"MissingHeader",
                   [](const std::string& report) { return withoutLine(report, 1); },
                   "run.txt:1: expected the header \"Stato Iniziale \", found \"  B BAB   B BB A   "
                   "  B BBA AB \""},
        BrokenCase{"MissingStepLine",
                   [](const std::string& report) { return withoutLine(report, 40); },
                   "run.txt:40: expected step index 6 and a blank, found \"7  A_N 20 A_E 23 A_S 5 "
                   "A_O 4 B_N 7 B_E 3...\""},
        BrokenCase{"ShortLatticeRow",
                   [](const std::string& report) {
                     // The newline stays, so only the width is wrong: 7 characters instead of 30.
                     return replaced(report, "  B BAB   B BB A     B BBA AB \n", "  B BAB\n");
                   },
                   "run.txt:2: expected a lattice row of 30 characters \"A\", \"B\" or blank, "
                   "found \"  B BAB\""},
        BrokenCase{"ForeignGlyph",
                   [](const std::string& report) {
                     // The row keeps its 30 characters, so it is the letter that is refused.
                     return replaced(report, "  B BAB   B BB A", "  B BAB   B BB C");
                   },
                   "run.txt:2: expected a lattice row of 30 characters \"A\", \"B\" or blank, "
                   "found \"  B BAB   B BB C     B BBA AB \""},
        BrokenCase{
            "WrongLabel",
            [](const std::string& report) {
              // The text quoted starts where reading stopped, so the fields before B_E are not in
              // it.
              return replaced(report, "0  A_N 46 A_E 33 A_S 2 A_O 0 B_N 8 B_E",
                              "0  A_N 46 A_E 33 A_S 2 A_O 0 B_N 8 B_X");
            },
            "run.txt:34: expected \" B_E \" and a count, found \" B_X 4 B_S 37 B_O 36 TOT 138\""},
        BrokenCase{"ReorderedLabels",
                   [](const std::string& report) {
                     // Labels are read in a fixed order; the same counts in another order are
                     // refused.
                     return replaced(report, "0  A_N 46 A_E 33", "0  A_E 33 A_N 46");
                   },
                   "run.txt:34: expected \" A_N \" and a count, found \" A_E 33 A_N 46 A_S 2 A_O 0 "
                   "B_N 8 B_E 4 B...\""},
        BrokenCase{
            "StepOutOfOrder",
            [](const std::string& report) { return replaced(report, "\n3  A_N", "\n4  A_N"); },
            "run.txt:37: expected step index 3 and a blank, found \"4  A_N 27 A_E 30 A_S 4 A_O 4 "
            "B_N 4 B_E 2...\""},
        BrokenCase{"NonNumeric",
                   [](const std::string& report) { return replaced(report, "TOT 138", "TOT 1e2"); },
                   "run.txt:34: expected the end of the step line, found \"e2\""},
        BrokenCase{"NegativeCount",
                   [](const std::string& report) {
                     // A count takes no sign. Reading stops before the label, so the label is
                     // quoted too.
                     return replaced(report, "A_S 2 A_O 0 B_N 8", "A_S -2 A_O 0 B_N 8");
                   },
                   "run.txt:34: expected \" A_S \" and a count, found \" A_S -2 A_O 0 B_N 8 B_E 4 "
                   "B_S 37 B_O 36 ...\""},
        BrokenCase{"TraceBuild",
                   [](const std::string& report) {
                     return replaced(report, "\n0  A_N", "\nposizione 00regola 5\n0  A_N");
                   },
                   "run.txt:34: expected the line of step 0, found a trace line (reports of a "
                   "trace build are not read)"},
        BrokenCase{"TrailingText", [](const std::string& report) { return report + "\nmore"; },
                   "run.txt:167: expected the closing prompt or the end of the report, found "
                   "\"Premi un tasto per finire \""},
        BrokenCase{
            "TotContradictsCounts",
            [](const std::string& report) { return replaced(report, "TOT 138", "TOT 139"); },
            "run.txt:34: expected \" TOT \" 138, the net current of the eight counts, found 139"},
        BrokenCase{"MoreDeparturesThanParticles",
                   [](const std::string& report) {
                     // A_N and TOT both grow by 200, so the line still adds up. What gives it away
                     // is 246 + 33 + 2 + 0 = 281 departures from 231 particles of A.
                     return replaced(
                         report, "A_N 46 A_E 33 A_S 2 A_O 0 B_N 8 B_E 4 B_S 37 B_O 36 TOT 138",
                         "A_N 246 A_E 33 A_S 2 A_O 0 B_N 8 B_E 4 B_S 37 B_O 36 TOT 338");
                   },
                   "run.txt:34: expected at most 231 departures of A and 234 of B, the particles "
                   "on the lattice, found 281 and 85"},
        BrokenCase{"FirstAutocorrelationIsNotTheParticleCount",
                   [](const std::string& report) {
                     // At shift 0 each particle meets itself, so the value must be 231 + 234 =
                     // 465.
                     return replaced(report, " autoc  465 -1", " autoc  466 -1");
                   },
                   "run.txt:33: expected autocorrelation 465 at shift 0, as the lattice above "
                   "gives, found 466"},
        BrokenCase{"LeadingZero",
                   [](const std::string& report) {
                     // Only the plain spelling of a number is accepted, although 046 has the same
                     // value as 46.
                     return replaced(report, "0  A_N 46 A_E", "0  A_N 046 A_E");
                   },
                   "run.txt:34: expected \" A_N \" and a count, found \" A_N 046 A_E 33 A_S 2 A_O "
                   "0 B_N 8 B_E 4 ...\""},
        BrokenCase{"MinusZero",
                   [](const std::string& report) {
                     // The same holds for -0, which would otherwise pass as 0.
                     return replaced(report, "A_O 0 B_N 8", "A_O -0 B_N 8");
                   },
                   "run.txt:34: expected \" A_O \" and a count, found \" A_O -0 B_N 8 B_E 4 B_S 37 "
                   "B_O 36 TOT 13...\""},
        BrokenCase{"NineDigitCountsThatWouldOverflow",
                   [](const std::string& report) {
                     // Four counts of 999999999 sum to 3999999996, beyond a signed 32-bit int, and
                     // the message must still give the true sum. TOT does not fit either (0 + 61
                     // is not 138), so the particle limit is tested before TOT.
                     return replaced(
                         report, "A_N 46 A_E 33 A_S 2 A_O 0 B_N 8 B_E 4 B_S 37 B_O 36 TOT 138",
                         "A_N 999999999 A_E 999999999 A_S 999999999 A_O 999999999 B_N 8 B_E 4 "
                         "B_S 37 B_O 36 TOT 138");
                   },
                   "run.txt:34: expected at most 231 departures of A and 234 of B, the particles "
                   "on the lattice, found 3999999996 and 85"},
        BrokenCase{
            "OneCarriageReturnLineEnd",
            [](const std::string& report) {
              return replaced(report, "A  B  BB BBBA A   BBAAAA BBAA \n",
                              "A  B  BB BBBA A   BBAAAA BBAA \r\n");
            },
            "run.txt:6: expected a line ending in LF as the first does, found one ending in CR LF"},
        BrokenCase{
            "OneLineFeedAmongCarriageReturns",
            [](const std::string& report) {
              return replaced(std::regex_replace(report, std::regex("\n"), "\r\n"),
                              "A  B  BB BBBA A   BBAAAA BBAA \r\n",
                              "A  B  BB BBBA A   BBAAAA BBAA \n");
            },
            "run.txt:6: expected a line ending in CR LF as the first does, found one ending in LF"},
        BrokenCase{
            "CopiedStepLine",
            [](const std::string& report) {
              // Step 4 becomes a copy of step 3, a line that adds up by itself. But its A N - S
              // goes from 21 - 5 = 16 to 27 - 4 = 23, so the row sum expected rises by 7, from 9
              // to 16.
              return replaced(report,
                              "4  A_N 21 A_E 26 A_S 5 A_O 6 B_N 2 B_E 3 B_S 27 B_O 29 TOT 87",
                              "4  A_N 27 A_E 30 A_S 4 A_O 4 B_N 4 B_E 2 B_S 30 B_O 35 TOT "
                              "108");
            },
            "run.txt:135: expected a final lattice whose A row indices sum to 16 more than the "
            "initial one's (modulo 30), as the A N - S departures give, found 9 more"},
        BrokenCase{
            "DeparturesMovedBetweenDirections",
            [](const std::string& report) {
              // N and E count alike in TOT, so the line still gives 108. N - S rises by one, and
              // the row sum expected goes from 9 to 10.
              return replaced(report, "3  A_N 27 A_E 30", "3  A_N 28 A_E 29");
            },
            "run.txt:135: expected a final lattice whose A row indices sum to 10 more than the "
            "initial one's (modulo 30), as the A N - S departures give, found 9 more"},
        BrokenCase{"SpeciesCountChanged",
                   [](const std::string& report) {
                     // One A of the first final row turns into a B: 231 and 234 become 230 and
                     // 235, while the total stays 465.
                     return replaced(report, "Stato Finale \nBBA", "Stato Finale \nBBB");
                   },
                   "run.txt:135: expected a final lattice with the initial 231 A and 234 B, found "
                   "230 A and 235 B"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Random one-byte edits of a report, drawn from the characters a report is
// made of: each edit the reader lets through would have to be caught by the
// replay, but none gets that far.
TEST(ReportReader, RefusesEveryRandomEditOfAReport) {
  const std::string golden = goldenText("dense");
  const std::string alphabet = "0123456789- AB\n\r_TOautocNES";
  // A fixed seed, and `%` instead of a standard distribution, whose results differ between
  // libraries: the same edits come up everywhere.
  std::mt19937 random(2024);
  for (int k = 0; k < 3000; ++k) {
    std::string edited = golden;
    const std::size_t at = random() % edited.size();
    // Drawn also when the edit is an erasure, which does not use it. Adding, dropping or
    // reordering a draw changes all the edits after it.
    const char c = alphabet[random() % alphabet.size()];
    switch (random() % 3) {
      case 0:
        edited[at] = c;
        break;
      case 1:
        edited.erase(at, 1);
        break;
      default:
        edited.insert(at, 1, c);
    }
    // Only a replacement by the same character leaves the text as it was; the other two change its
    // length.
    if (edited == golden) continue;
    std::string error;
    // Shows up to 60 characters from 20 before the edit. The test on `at` keeps the unsigned
    // subtraction from wrapping near the start.
    EXPECT_FALSE(readReport("run.txt", edited, error).has_value())
        << "at " << at << ": " << edited.substr(at > 20 ? at - 20 : 0, 60);
  }
}

}  // namespace
