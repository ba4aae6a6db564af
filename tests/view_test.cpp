/*
 * Checks the report reader, the picture and the nelvar-view program that joins them. The reader
 * and picture tests call `readReport` and `renderPicture` directly and compare messages and SVG
 * text. The `ViewProgram` tests run the built program through a shell and look at its exit status,
 * its two output streams and the files it leaves in `dir`. A golden report is the starting point
 * almost throughout, whole, cut or edited, so the line numbers and counts expected are those of
 * that text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/child_process.h"
#include "support/process.h"
#include "support/view_support.h"
#include "view/picture.h"
#include "view/report_reader.h"

namespace {

// Reads text that should be valid. `ASSERT_TRUE` cannot be used in a function that returns a
// value, so a refusal is recorded with the reader's message and an empty `Report` is handed back.
Report read(const std::string& text) {
  std::string error;
  const std::optional<Report> report = readReport("run.txt", text, error);
  EXPECT_TRUE(report.has_value()) << error;
  return report.value_or(Report{});
}

// Must equal the end of the golden report to the last blank, since a test cuts off this many
// characters (26).
const std::string prompt = "Premi un tasto per finire ";

TEST(ReportReader, ReadsBothReferenceReports) {
  const Report dense = read(goldenText("dense"));
  EXPECT_EQ(dense.initial[0], "  B BAB   B BB A     B BBA AB ");
  EXPECT_EQ(dense.initialAutocorrelation[0], 465);
  EXPECT_EQ(dense.initialAutocorrelation[4], -32);
  EXPECT_EQ(dense.steps[0].departures[0][0], 46);
  // Species first (A, B), then direction in the order N, E, S, O, so this is B_O of step 0.
  EXPECT_EQ(dense.steps[0].departures[1][3], 36);
  // Forward is N and E for A, but S and O for B: 46 + 33 - 2 - 0 = 77 and 37 + 36 - 8 - 4 = 61,
  // together 138.
  EXPECT_EQ(dense.steps[0].netCurrent(), 138);
  EXPECT_EQ(countOf(dense.final, 'A') + countOf(dense.final, 'B'), 465);

  const Report sparse = read(goldenText("sparse"));
  // For a sparse run too, the value at shift 0 is the number of particles.
  EXPECT_EQ(sparse.finalAutocorrelation[0], 82);
}

TEST(ReportReader, AcceptsAReportWithoutThePromptOrWithCarriageReturns) {
  std::string text = goldenText("dense");
  // Without the prompt the text ends right after the last line of the report proper.
  text.resize(text.size() - prompt.size());
  EXPECT_EQ(read(text).steps[7].netCurrent(), read(goldenText("dense")).steps[7].netCurrent());
  // Turns every line end into CR LF. The reader wants one kind of line end throughout, so changing
  // only some would be refused.
  EXPECT_EQ(read(std::regex_replace(text, std::regex("\n"), "\r\n")).initialAutocorrelation[0],
            465);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // Guards the table below: if the golden text changes and an edit no longer finds its target, the
  // failure names the missing text.
  EXPECT_NE(at, std::string::npos) << from;
  // Only the first occurrence is replaced, so the callers pass enough of a line to hit the right
  // one.
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string withoutLine(const std::string& text, int line) {
  std::istringstream in(text);
  std::string out;
  std::string content;
  // Numbered from 1 to agree with the messages. A last line without a newline is read with eof set
  // and gets none added, so dropping a line changes nothing else.
  for (int k = 1; std::getline(in, content); ++k) {
    if (k != line) out += content + (in.eof() ? "" : "\n");
  }
  return out;
}

// A way to damage the golden dense report and the message the reader must give for it. `name` ends
// up in the test's name, so it may hold only letters, digits and underscores and must not repeat.
struct BrokenCase {
  const char* name;
  std::function<std::string(const std::string&)> breakIt;
  const char* message;
};

// Lets GoogleTest print a failing parameter by its name; without it the struct would appear as raw
// bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenReport : public ::testing::TestWithParam<BrokenCase> {};

// The message is compared whole, so a change of wording in the reader has to be made in the table
// as well.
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
                     // Cuts the first row to 7 characters but keeps its newline, so the rows below
                     // stay on their lines.
                     return replaced(report, "  B BAB   B BB A     B BBA AB \n", "  B BAB\n");
                   },
                   "run.txt:2: expected a lattice row of 30 characters \"A\", \"B\" or blank, "
                   "found \"  B BAB\""},
        BrokenCase{"ForeignGlyph",
                   [](const std::string& report) {
                     // Swaps an A for a C without changing the width, which separates this case
                     // from the short row.
                     return replaced(report, "  B BAB   B BB A", "  B BAB   B BB C");
                   },
                   "run.txt:2: expected a lattice row of 30 characters \"A\", \"B\" or blank, "
                   "found \"  B BAB   B BB C     B BBA AB \""},
        BrokenCase{
            "WrongLabel",
            [](const std::string& report) {
              // The first five fields are read before the wrong label; the message starts at the
              // sixth.
              return replaced(report, "0  A_N 46 A_E 33 A_S 2 A_O 0 B_N 8 B_E",
                              "0  A_N 46 A_E 33 A_S 2 A_O 0 B_N 8 B_X");
            },
            "run.txt:34: expected \" B_E \" and a count, found \" B_X 4 B_S 37 B_O 36 TOT 138\""},
        BrokenCase{"ReorderedLabels",
                   [](const std::string& report) {
                     // The counts keep their labels and only the order changes, yet the line is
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
                     // A minus is not part of a count, so reading stops at " A_S " and not after
                     // the number.
                     return replaced(report, "A_S 2 A_O 0 B_N 8", "A_S -2 A_O 0 B_N 8");
                   },
                   "run.txt:34: expected \" A_S \" and a count, found \" A_S -2 A_O 0 B_N 8 B_E 4 "
                   "B_S 37 B_O 36 ...\""},
        BrokenCase{"TraceBuild",
                   [](const std::string& report) {
                     // A trace line is recognised and named as such, so a user learns that the
                     // kind of report is wrong and not just one line.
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
                     // Adding 200 to both A_N and TOT keeps the sum right, so that only the limit
                     // can refuse the line: 281 departures of A against 231 particles, while B's
                     // 85 stay under 234.
                     return replaced(
                         report, "A_N 46 A_E 33 A_S 2 A_O 0 B_N 8 B_E 4 B_S 37 B_O 36 TOT 138",
                         "A_N 246 A_E 33 A_S 2 A_O 0 B_N 8 B_E 4 B_S 37 B_O 36 TOT 338");
                   },
                   "run.txt:34: expected at most 231 departures of A and 234 of B, the particles "
                   "on the lattice, found 281 and 85"},
        BrokenCase{"FirstAutocorrelationIsNotTheParticleCount",
                   [](const std::string& report) {
                     // The expected 465 is counted from the rows above (231 A + 234 B), not taken
                     // from another number in the report.
                     return replaced(report, " autoc  465 -1", " autoc  466 -1");
                   },
                   "run.txt:33: expected autocorrelation 465 at shift 0, as the lattice above "
                   "gives, found 466"},
        BrokenCase{"LeadingZero",
                   [](const std::string& report) {
                     // 046 and 46 are equal as numbers, but the reader holds a report to the one
                     // spelling.
                     return replaced(report, "0  A_N 46 A_E", "0  A_N 046 A_E");
                   },
                   "run.txt:34: expected \" A_N \" and a count, found \" A_N 046 A_E 33 A_S 2 A_O "
                   "0 B_N 8 B_E 4 ...\""},
        BrokenCase{"MinusZero",
                   [](const std::string& report) {
                     // Likewise -0 is refused as text, though its value would change no sum.
                     return replaced(report, "A_O 0 B_N 8", "A_O -0 B_N 8");
                   },
                   "run.txt:34: expected \" A_O \" and a count, found \" A_O -0 B_N 8 B_E 4 B_S 37 "
                   "B_O 36 TOT 13...\""},
        BrokenCase{"NineDigitCountsThatWouldOverflow",
                   [](const std::string& report) {
                     // 4 * 999999999 = 3999999996 is more than 2147483647, so the sum has to be
                     // taken in a type wider than a 32-bit int. The four counts cancel in the net
                     // current, leaving 61 against TOT 138; the message shows that the particle
                     // limit comes first.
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
              // Converts the whole report first and then undoes a single line, which makes that
              // line the odd one out.
              return replaced(std::regex_replace(report, std::regex("\n"), "\r\n"),
                              "A  B  BB BBBA A   BBAAAA BBAA \r\n",
                              "A  B  BB BBBA A   BBAAAA BBAA \n");
            },
            "run.txt:6: expected a line ending in CR LF as the first does, found one ending in LF"},
        BrokenCase{
            "CopiedStepLine",
            [](const std::string& report) {
              // The copied line agrees with its own TOT of 108, so only a rule over the whole run
              // can refuse it. The copy's A N - S is 23 where step 4 had 16, which makes the sum 7
              // too high: 16 where the lattices give 9.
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
              // Moves one departure from E to N. TOT stays 108, but A's N - S grows by one, so 10
              // is expected where the lattices give 9.
              return replaced(report, "3  A_N 27 A_E 30", "3  A_N 28 A_E 29");
            },
            "run.txt:135: expected a final lattice whose A row indices sum to 10 more than the "
            "initial one's (modulo 30), as the A N - S departures give, found 9 more"},
        BrokenCase{"SpeciesCountChanged",
                   [](const std::string& report) {
                     // Matches the header together with the row after it, so that the edit lands
                     // in the final lattice and not in an equal piece of the initial one.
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
  // The standard fixes the sequence of `mt19937` for a seed, and `%` adds nothing that depends on
  // the library, so a failure can be repeated on any machine.
  std::mt19937 random(2024);
  for (int k = 0; k < 3000; ++k) {
    std::string edited = golden;
    const std::size_t at = random() % edited.size();
    // A character is drawn even for an erasure, so each round takes the same three draws unless a
    // draw is added to one branch.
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
    // A character can be replaced by itself, and then the report is still valid.
    if (edited == golden) continue;
    std::string error;
    EXPECT_FALSE(readReport("run.txt", edited, error).has_value())
        << "at " << at << ": " << edited.substr(at > 20 ? at - 20 : 0, 60);
  }
}

// Counts the matches of `pattern` in `text`.
int matches(const std::string& text, const std::string& pattern) {
  // Held in a variable since the iterators refer to the regex for as long as they run.
  const std::regex re(pattern);
  return static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

std::string group(const std::string& svg, const std::string& id) {
  // Takes the text up to the next "</g>", which is right only while the group has no groups
  // inside. An unknown id gives "", so counts taken from it are 0.
  const std::size_t start = svg.find("<g id=\"" + id + "\">");
  return start == std::string::npos ? "" : svg.substr(start, svg.find("</g>", start) - start);
}

std::vector<double> pointYs(const std::string& svg, const std::string& id) {
  std::smatch found;
  std::vector<double> ys;
  // The id must come before `points` in the same tag, because `[^>]*` cannot cross the tag's end.
  // The capture is the list of "x,y" pairs, of which the part after the comma is kept.
  if (!std::regex_search(svg, found, std::regex("id=\"" + id + "\"[^>]* points=\"([^\"]*)\"")))
    return ys;
  std::istringstream points(found[1].str());
  for (std::string point; points >> point;)
    ys.push_back(std::stod(point.substr(point.find(',') + 1)));
  return ys;
}

TEST(Picture, DrawsOneSquarePerParticleOfItsSpeciesAndOnePointPerStep) {
  const Report dense = read(goldenText("dense"));
  const std::string svg = renderPicture({dense});
  // Counting within each group keeps the two lattices, and any other squares in the picture,
  // apart.
  for (const auto& [id, rows] :
       {std::pair{"initial-lattice", dense.initial}, std::pair{"final-lattice", dense.final}}) {
    EXPECT_EQ(matches(group(svg, id), "<rect class=\"A\""), countOf(rows, 'A')) << id;
    EXPECT_EQ(matches(group(svg, id), "<rect class=\"B\""), countOf(rows, 'B')) << id;
  }
  EXPECT_EQ(pointYs(svg, "current-0").size(), 100u);
  EXPECT_EQ(pointYs(svg, "favoured").size(), 100u);
  EXPECT_EQ(pointYs(svg, "autocorrelation-final").size(), 29u);
  // With one report there is nothing to average.
  EXPECT_EQ(matches(svg, "id=\"current-mean\""), 0);
}

TEST(Picture, SeveralReportsGetTheirMeanInBold) {
  const Report dense = read(goldenText("dense"));
  const Report sparse = read(goldenText("sparse"));
  const std::string svg = renderPicture({dense, sparse});
  const std::vector<double> first = pointYs(svg, "current-0");
  const std::vector<double> second = pointYs(svg, "current-1");
  const std::vector<double> mean = pointYs(svg, "current-mean");
  ASSERT_EQ(mean.size(), 100u);
  // The vertical scale is linear, so the mean's points lie midway.
  for (std::size_t k = 0; k < mean.size(); ++k)
    EXPECT_NEAR(mean[k], (first[k] + second[k]) / 2, 0.1) << k;
  EXPECT_EQ(matches(svg, "mean of 2 reports"), 1);
  EXPECT_EQ(matches(svg, "each of 2 reports"), 1);
}

TEST(Picture, EscapesFileNames) {
  Report dense = read(goldenText("dense"));
  // Four characters with a meaning in XML; each must appear as its entity.
  dense.name = "a<b>&\"c\".txt";
  const std::string svg = renderPicture({dense});
  EXPECT_EQ(svg.find("a<b>"), std::string::npos);
  EXPECT_NE(svg.find("a&lt;b&gt;&amp;&quot;c&quot;.txt"), std::string::npos);
}

TEST_F(ViewProgram, WritesThePictureThatARendererDraws) {
  const std::string svg = dir + "/run.svg";
  // Two dense runs of different seconds go into one picture; with -o, nothing may appear on either
  // stream.
  const CommandResult run = view("-o " + shellQuoted(svg) + " " + shellQuoted(dense) + " " +
                                 shellQuoted(report(1700000001, "dense")));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  // A new or rewritten file gets the ordinary mode: 666 less the umask 022 is 644, not the 600
  // that a temporary file would often have. This run also replaces the picture by one of a single
  // report, which is the one rendered below.
  EXPECT_EQ(
      runCommand("umask 022 && " + std::string(NELVAR_VIEW_PROGRAM) + " -o " + shellQuoted(svg) +
                 " " + shellQuoted(dense) + " && stat -c %a " + shellQuoted(svg))
          .out,
      "644\n");
  const std::string png = dir + "/run.png";
  const CommandResult render =
      runCommand("rsvg-convert -o " + shellQuoted(png) + " " + shellQuoted(svg));
  ASSERT_EQ(render.exitStatus, 0) << "rsvg-convert (Debian librsvg2-bin) failed: " << render.err;
  const std::string image = readFile(png);
  // Both sizes read below lie within the first 24 bytes.
  ASSERT_GE(image.size(), 24u);
  EXPECT_EQ(image.substr(1, 3), "PNG");
  // PNG stores numbers with the high byte first: 0, 0, 3, 232 is 3 * 256 + 232 = 1000. The casts
  // keep a byte such as 232 from being negative where `char` is signed.
  const auto be32 = [&image](std::size_t at) {
    return (static_cast<unsigned char>(image[at]) << 24) |
           (static_cast<unsigned char>(image[at + 1]) << 16) |
           (static_cast<unsigned char>(image[at + 2]) << 8) |
           static_cast<unsigned char>(image[at + 3]);
  };
  // After the 8-byte signature and the 8 bytes of the first chunk's length and type come the
  // width, at 16, and the height, at 20.
  EXPECT_EQ(be32(16), 1000);
  EXPECT_EQ(be32(20), 980);
}

TEST_F(ViewProgram, ReadsStandardInputWithoutArgumentsOrForADash) {
  const CommandResult plain = view("< " + shellQuoted(dense));
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  // No argument and "-" must give the same picture to the byte.
  EXPECT_EQ(plain.out, view("- < " + shellQuoted(dense)).out);
  EXPECT_NE(plain.out.find("nelvar: standard input"), std::string::npos);
  // `rfind` with position 0 can only match at the start, so this asks whether the output begins
  // with the XML declaration.
  EXPECT_EQ(plain.out.rfind("<?xml", 0), 0u);
}

TEST_F(ViewProgram, RefusesABrokenReportAndLeavesNoFile) {
  const std::string broken = dir + "/broken.txt";
  runCommand("head -n 100 " + shellQuoted(dense) + " > " + shellQuoted(broken));
  const std::string svg = dir + "/run.svg";
  const CommandResult run =
      view("-o " + shellQuoted(svg) + " " + shellQuoted(dense) + " " + shellQuoted(broken));
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "nelvar-view: " + broken +
                         ":101: expected the line of step 67, found the end of the report\n");
  // Neither the picture nor a temporary file is left behind.
  EXPECT_EQ(listing(), "broken.txt\n");
}

TEST_F(ViewProgram, KeepsAnExistingPictureWhenItFails) {
  const std::string svg = dir + "/run.svg";
  runCommand("echo old > " + shellQuoted(svg));
  // /dev/null is an empty input and is refused; the old picture must stay as it was.
  EXPECT_EQ(view("-o " + shellQuoted(svg) + " /dev/null").exitStatus, 2);
  EXPECT_EQ(readFile(svg), "old\n");
  EXPECT_EQ(listing(), "run.svg\n");
}

TEST_F(ViewProgram, ReportsFilesItCannotReadOrWrite) {
  const CommandResult missing = view(shellQuoted(dir + "/missing.txt"));
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.err,
            "nelvar-view: cannot read " + dir + "/missing.txt: No such file or directory\n");
  const CommandResult unwritable =
      view("-o " + shellQuoted(dir + "/no/such/dir.svg") + " " + shellQuoted(dense));
  EXPECT_EQ(unwritable.exitStatus, 2);
  EXPECT_EQ(unwritable.err,
            "nelvar-view: cannot write " + dir + "/no/such/dir.svg: No such file or directory\n");
  EXPECT_EQ(unwritable.out, "");
  // `>&-` starts the program with standard output closed, so the write fails with EBADF. The
  // program must report this and not exit with 0.
  const CommandResult closed = view(shellQuoted(dense) + " >&-");
  EXPECT_EQ(closed.exitStatus, 2);
  EXPECT_EQ(closed.err, "nelvar-view: cannot write standard output: Bad file descriptor\n");
}

TEST_F(ViewProgram, ExplainsItselfAndRefusesUnknownOptions) {
  for (const char* help : {"-h", "--help"}) {
    const CommandResult run = view(help);
    EXPECT_EQ(run.exitStatus, 0);
    // Help that was asked for goes to standard output with status 0; the two mistakes below go to
    // standard error with status 2.
    EXPECT_EQ(run.out.rfind("usage: nelvar-view [-o FILE] [REPORT ...]\n", 0), 0u);
  }
  const CommandResult unknown = view("--colour");
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_EQ(unknown.err, "nelvar-view: unknown option --colour (see --help)\n");
  const CommandResult noFile = view("-o");
  EXPECT_EQ(noFile.exitStatus, 2);
  EXPECT_EQ(noFile.err, "nelvar-view: -o needs a file name (see --help)\n");
}

TEST(Picture, TitlesWithTheFileNameAndSaysWhichWayTheDirectionsPoint) {
  Report dense = read(goldenText("dense"));
  // Only the last part of a path is shown in the title, and the folders appear nowhere in the
  // picture.
  dense.name = "/a/rather/long/folder/of/saved/runs/of/the/dense/build/run.txt";
  const std::string svg = renderPicture({dense});
  EXPECT_NE(svg.find(">nelvar: run.txt</text>"), std::string::npos);
  EXPECT_EQ(svg.find("/a/rather"), std::string::npos);
  // In this model N raises the row index, as the reader's N - S rule for the row sums shows, so it
  // points down and not up as on a map.
  EXPECT_NE(svg.find("N (down)"), std::string::npos);
  EXPECT_NE(svg.find("O (west, left)"), std::string::npos);
}

TEST(Picture, EveryTextIsWellFormedUtf8) {
  Report dense = read(goldenText("dense"));
  // Two bytes that are not valid UTF-8: 0xff never is, and 0xc3 lacks its second byte. Each one
  // gives a separate replacement character, U+FFFD.
  dense.name = "run\xff\xc3.txt";
  const std::string svg = renderPicture({dense});
  EXPECT_EQ(svg.find('\xff'), std::string::npos);
  EXPECT_NE(svg.find("run\xEF\xBF\xBD\xEF\xBF\xBD.txt"), std::string::npos);
}

TEST(Picture, TheCurrentAxisStartsAtZeroForSparseAsForDense) {
  for (const char* kind : {"dense", "sparse"}) {
    const std::string svg = renderPicture({read(goldenText(kind))});
    const std::size_t start = svg.find("Net current TOT per step");
    // Limits the search to this chart, because other charts may also label an axis with 0.
    const std::string current = svg.substr(start, svg.find("</g>", start) - start);
    EXPECT_NE(current.find("text-anchor=\"end\">0</text>"), std::string::npos) << kind;
  }
}

TEST_F(ViewProgram, CountsTheSameRunOnceAndRefusesToMixDensities) {
  const std::string other = report(1700000005, "dense");
  const CommandResult same =
      view(shellQuoted(dense) + " " + shellQuoted(dense) + " " + shellQuoted(other));
  EXPECT_EQ(same.exitStatus, 0);
  EXPECT_EQ(same.err,
            "nelvar-view: note: " + dense + " is the same run as " + dense + "; it counts once\n");
  EXPECT_NE(same.out.find("current-1"), std::string::npos);
  EXPECT_EQ(same.out.find("current-2"), std::string::npos);
  const Report first = read(goldenText("dense"));
  const Report second = read(readFile(other));
  // The two runs have their own particle counts, and the picture gives the range from low to high
  // whichever report comes first.
  const int low = std::min(first.initialAutocorrelation[0], second.initialAutocorrelation[0]);
  const int high = std::max(first.initialAutocorrelation[0], second.initialAutocorrelation[0]);
  EXPECT_NE(same.out.find("at d = 0: " + std::to_string(low) + " to " + std::to_string(high) +
                          " particles"),
            std::string::npos);

  const CommandResult mixed = view(shellQuoted(dense) + " " + shellQuoted(sparse));
  EXPECT_EQ(mixed.exitStatus, 2);
  // The refusal comes before any output, so no half picture reaches a pipe.
  EXPECT_EQ(mixed.out, "");
  EXPECT_EQ(mixed.err, "nelvar-view: will not mix the sparse run of " + sparse +
                           " with the dense run of " + dense +
                           " in one mean; draw each density on its own\n");
}

TEST_F(ViewProgram, WritesItsOutputSafely) {
  const std::string copy = dir + "/run.txt";
  runCommand("cp " + shellQuoted(dense) + " " + shellQuoted(copy));
  const std::string before = readFile(copy);
  // Its own input, under its name or another.
  runCommand("ln -s run.txt " + shellQuoted(dir + "/link.txt"));
  // Three spellings of one file. Comparing the paths as text would miss the link and the "./", so
  // the file itself has to be compared.
  for (const std::string& target : {copy, dir + "/link.txt", dir + "/./run.txt"}) {
    const CommandResult own = view("-o " + shellQuoted(target) + " " + shellQuoted(copy));
    EXPECT_EQ(own.exitStatus, 2);
    EXPECT_EQ(own.err, "nelvar-view: will not write " + target + ": it is one of the inputs\n");
  }
  // Here the input has no name, only an open descriptor, and the program must still see that it is
  // the output file. The shell opens it for reading only, so the check after this finds the text
  // unchanged.
  EXPECT_EQ(view("-o " + shellQuoted(copy) + " - < " + shellQuoted(copy)).exitStatus, 2);
  EXPECT_EQ(readFile(copy), before);

  // A symlink to a picture: the picture is replaced, the link kept, and so
  // are the picture's permission bits.
  const std::string svg = dir + "/picture.svg";
  // The mode 600 differs from the 644 a new file would get under umask 022, so it shows whether
  // the bits were carried over. The link is relative and resolves within `dir`.
  runCommand("echo old > " + shellQuoted(svg) + " && chmod 600 " + shellQuoted(svg) +
             " && ln -s picture.svg " + shellQuoted(dir + "/latest.svg"));
  EXPECT_EQ(view("-o " + shellQuoted(dir + "/latest.svg") + " " + shellQuoted(dense)).exitStatus,
            0);
  // `stat` does not follow the link, so the first line describes the link itself.
  EXPECT_EQ(
      runCommand("stat -c '%F %a' " + shellQuoted(dir + "/latest.svg") + " " + shellQuoted(svg))
          .out,
      "symbolic link 777\nregular file 600\n");
  EXPECT_EQ(readFile(svg).rfind("<?xml", 0), 0u);

  // A device is written in place, never replaced by a file.
  if (geteuid() == 0) {
    const std::string device = dir + "/null";
    // Character device 1, 3 is the null device on Linux. Making one takes root, so the step is
    // skipped for other users.
    ASSERT_EQ(runCommand("mknod " + shellQuoted(device) + " c 1 3").exitStatus, 0);
    EXPECT_EQ(view("-o " + shellQuoted(device) + " " + shellQuoted(dense)).exitStatus, 0);
    EXPECT_EQ(runCommand("stat -c %F " + shellQuoted(device)).out, "character special file\n");
  }
  // The full list shows that no temporary file stays after the refusals and the successful writes.
  // "null" is there only when the block above ran.
  EXPECT_EQ(listing(), geteuid() == 0 ? "latest.svg\nlink.txt\nnull\npicture.svg\nrun.txt\n"
                                      : "latest.svg\nlink.txt\npicture.svg\nrun.txt\n");
}

TEST_F(ViewProgram, NamesInputsOnOneLine) {
  const CommandResult folder = view(shellQuoted(dir));
  EXPECT_EQ(folder.exitStatus, 2);
  EXPECT_EQ(folder.err, "nelvar-view: cannot read " + dir + ": Is a directory\n");
  // A newline and a byte that is not UTF-8 in the name: the message writes them as \n and \xff, so
  // it stays on one line.
  const CommandResult odd = view(shellQuoted(dir + "/two\nlines\xff.txt"));
  EXPECT_EQ(odd.err, "nelvar-view: cannot read " + dir +
                         "/two\\nlines\\xff.txt: No such file or directory\n");
  const std::string huge = dir + "/huge.txt";
  // 50,000,000 newlines, far over the limit of 32768 bytes, must be refused for their length.
  runCommand("head -c 50000000 /dev/zero | tr '\\0' '\\n' > " + shellQuoted(huge));
  const CommandResult big = view(shellQuoted(huge));
  EXPECT_EQ(big.exitStatus, 2);
  EXPECT_EQ(big.err, "nelvar-view: cannot read " + huge + ": longer than 32768 bytes\n");
}

TEST_F(ViewProgram, AtATerminalWithNoReportSaysHowToGiveOne) {
  // A terminal as input cannot be had through `view`, so the program is started as a child with
  // one. 2>&1 brings the message into the output that is read.
  ChildProcess child(std::string(NELVAR_VIEW_PROGRAM) + " 2>&1", ChildProcess::Input::terminal);
  // The message must come without anything being typed; a program waiting for input would fail
  // here.
  EXPECT_TRUE(child.readUntilEnding("(see --help)\n", 10000)) << child.output();
  EXPECT_EQ(child.waitForExit(10000), 2);
  EXPECT_EQ(child.output().find("nelvar-view: no report named, and standard input is a terminal"),
            0u)
      << child.output();
}

}  // namespace
