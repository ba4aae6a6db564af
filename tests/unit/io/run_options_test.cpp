// The run options and the values behind them: every fault one message with
// the true bounds, the same in nelvar-view's one-value form and the scan's
// lists, and every number up to those bounds read.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "io/program_options.h"
#include "io/run_options.h"
#include "io/text.h"
#include "io/value_lists.h"

namespace {

// Pins the parsers of numbers, lists and seconds, and the option readers built on them, to exact
// values and exact message texts, so a reworded message fails here too. The parsers are called
// directly first; then readRun takes a whole command line through declaration, parsing and
// readRunOptions, and returns the parameters and notes or the error. The run option tests compare
// the one-value form with the list form by passing a different RunValues for the same arguments.
// The short-name test declares fields of its own instead. No state is shared between command
// lines, since each gets a fresh ProgramOptions.
TEST(WholeNumbers, AreReadToTheLimitsOf64BitsWhateverTheirDigits) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  const struct {
    const char* text = "";
    // An empty optional means the text must be refused. The two refused values next to the limits
    // are one step past them, so a reader that wraps or saturates on overflow would fail here.
    std::optional<std::int64_t> value;
  } cases[] = {
      {"9223372036854775807", most},
      {"-9223372036854775808", least},
      {"+2305843009213693951", 2305843009213693951},
      {"0000000000000000000000000042", 42},
      {"-0", 0},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
  };
  // The lower bound comes before the upper one. With the full 64-bit range as bounds, a refusal
  // can come only from the text itself or from overflow, not from a narrower limit.
  for (const auto& c : cases) EXPECT_EQ(parseWhole(c.text, least, most), c.value) << c.text;
  std::string error;
  // 2147483648 is one more than the upper bound yet fits easily in 64 bits, so this refusal comes
  // from the bounds check and not from overflow.
  EXPECT_FALSE(parseWhole("2147483648", 1, 2147483647, error));
  EXPECT_EQ(error, "'2147483648' is not a whole number from 1 to 2147483647");
}

// The smallest positive normal double is 2.2250738585072014e-308. 1e-320 and -4e-310 lie nearer to
// 0 and would lose digits as subnormals, and 1e-400 would silently become 0. The table expects
// these to be refused as too small, even the negative one, which is also outside [0, 1].
TEST(Values, EachFaultSaysWhatIsWrong) {
  const struct {
    std::string text;
    std::string message;
  } probabilities[] = {
      {"1e-320",
       "1e-320 is too close to 0 to be read exactly: give 0, or at least "
       "2.2250738585072014e-308"},
      {"-4e-310",
       "-4e-310 is too close to 0 to be read exactly: give 0, or at least "
       "2.2250738585072014e-308"},
      {"0:1:1e-400",
       "1e-400 is too close to 0 to be read exactly: give 0, or at least "
       "2.2250738585072014e-308 (in '0:1:1e-400')"},
      {"1e400", "1e400 is outside [0, 1]"},
      {"1.5", "1.5 is outside [0, 1]"},
      {"0x1p-1", "'0x1p-1' is not a number"},
      {"nan", "'nan' is not a number"},
      {"0.5,", "empty entry in '0.5,'"},
  };
  for (const auto& c : probabilities) {
    std::string error;
    EXPECT_FALSE(parseProbabilityList(c.text, error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
  std::string error;
  // Both values next to the refused range must pass: 0e-400 is exactly 0 despite its exponent, and
  // the second is the smallest normal double itself. The comparison is exact, so a rounded last
  // digit would fail.
  EXPECT_EQ(parseProbabilityList("0e-400,2.2250738585072014e-308", error),
            (std::vector<double>{0, 2.2250738585072014e-308}));
  // The 5 is in range, so the message must quote the faulty entry and not the whole list.
  // 1099511627776 is 2^40, whose low 32 bits are all 0; the message has to show the number as
  // typed, not a narrowed one.
  EXPECT_FALSE(parseWholeList("5,1099511627776", 1, 2147483647, error));
  EXPECT_EQ(error, "'1099511627776' is not a whole number from 1 to 2147483647");
  EXPECT_FALSE(parseSizeList("1073741825x1", error));
  EXPECT_EQ(error, "'1073741825x1' is not a size N or RxC of whole numbers from 1 to 1073741824");
  // This is 2^61 + 1. A double has 53 significant bits and would round it to 2^61, which is within
  // bounds, so the refusal shows that the value is compared as an integer.
  EXPECT_FALSE(parseSecond("2305843009213693953", error));
  EXPECT_EQ(error,
            "'2305843009213693953' is not a whole number of seconds from -2305843009213693952 to "
            "2305843009213693952");
  EXPECT_EQ(parseSecond("-2305843009213693952", error), -2305843009213693952);
}

// The run options of one tool's command line.
struct Read {
  bool ok = false;
  std::string error;
  RunParameters parameters;
  std::vector<std::string> notes;
};

// Runs one command line from text to parameters. Both vectors are taken by value, so the program
// name can be inserted without changing the caller's table of cases. The same values form must go
// to declareRunOptions and readRunOptions, as the first shapes the declared options and the second
// reads them back.
Read readRun(RunValues values, std::vector<std::string> arguments) {
  ProgramOptions line("nelvar-test", {"nelvar-test", "", ""});
  declareRunOptions(line, values);
  // This insertion must come before the pointers are collected below: it moves the strings, and
  // c_str() pointers taken earlier would dangle.
  arguments.insert(arguments.begin(), "nelvar-test");
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  Read read;
  std::string text;
  // Any outcome other than run, such as refused or help, ends here with ok still false and the
  // parameters at their defaults. The text then becomes the error, so callers find messages from
  // both stages in one field.
  if (line.read(static_cast<int>(argv.size()), argv.data(), text) != ParseOutcome::run) {
    read.error = text;
    return read;
  }
  read.ok = readRunOptions(line, values, read.parameters, read.notes, read.error);
  return read;
}

TEST(RunOptions, OneFaultIsOneMessageInBothForms) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--steps", "0"}, "--steps: '0' is not a whole number from 1 to 2147483647"},
      {{"--steps", "2147483648"},
       "--steps: '2147483648' is not a whole number from 1 to 2147483647"},
      {{"--warmup", "-1"}, "--warmup: '-1' is not a whole number from 0 to 2147483647"},
      {{"--measure", "0"}, "--measure: '0' is not a whole number from 1 to 2147483647"},
      {{"--warmup", "2147483000", "--measure", "1000"},
       "--warmup: 2147483000 and --measure 1000 make more than 2147483647 steps"},
      {{"--steps", "10", "--measure", "5"},
       "--steps: give either --steps or --warmup and --measure"},
      {{"--density", "1e-320"},
       "--density: 1e-320 is too close to 0 to be read exactly: give 0, or at least "
       "2.2250738585072014e-308"},
      {{"--bias", "half"}, "--bias: 'half' is not a number"},
      {{"--size", "0"}, "--size: '0' is not a size N or RxC of whole numbers from 1 to 1073741824"},
      {{"--fill", "even"}, "--fill: 'even' is not one of bernoulli, canonical"},
      {{"--generator", "xorshift"}, "--generator: 'xorshift' is not one of lcg, counter"},
      {{"--start", "band"}, "--start: 'band' is not one of random, jam, ring, nucleus:SIZE"},
      {{"--start", "nucleus:01"},
       "--start: 'nucleus:01' is not nucleus:SIZE with SIZE a whole number from 1 to 2147483647"},
      {{"--start", "nucleus:"},
       "--start: 'nucleus:' is not nucleus:SIZE with SIZE a whole number from 1 to 2147483647"},
      // 8 x 8 at 0.1 holds 3 of each species: a seed of at most 3 A and 3 B.
      {{"--density", "0.1", "--size", "8", "--start", "nucleus:7"},
       "--start: nucleus:7 does not fit 8x8 at density 0.1: a seed there takes at most 6 "
       "particles"},
      {{"--density", "0", "--start", "nucleus:1"},
       "--start: nucleus:1 does not fit 30x30 at density 0: it holds no particle to seed"},
  };
  // Each case runs once per form against the same expected text, so a message that differs between
  // a single run and a scan fails in one of the two passes.
  for (const RunValues values : {RunValues::one, RunValues::lists}) {
    for (const auto& c : cases) {
      const Read read = readRun(values, c.arguments);
      EXPECT_FALSE(read.ok) << c.message;
      EXPECT_EQ(read.error, c.message);
    }
  }
  // Only the lists' own bound differs: one run's torus is the caller's to bound.
  EXPECT_EQ(readRun(RunValues::lists, {"--size", "50000x50000"}).error,
            "--size: 50000x50000 has more than 2147483647 sites");
  // 50000 x 50000 is 2500000000 sites, above 2147483647, yet each side is far below the limit of
  // 1073741824. The one-value form therefore accepts what the list form has just refused.
  EXPECT_TRUE(readRun(RunValues::one, {"--size", "50000x50000"}).ok);
  // A scan's seed must fit every point it runs at.
  EXPECT_EQ(readRun(RunValues::lists, {"--density", "0.5,0.1", "--size", "8,30", "--start",
                                       "random,nucleus:6,nucleus:20"})
                .error,
            "--start: nucleus:20 does not fit 8x8 at density 0.1: a seed there takes at most 6 "
            "particles");
  // The accepted side of the nucleus:7 case above: 3 A and 3 B make exactly 6 particles, so a seed
  // of 6 must still fit.
  const Read fits =
      readRun(RunValues::one, {"--density", "0.1", "--size", "8", "--start", "nucleus:6"});
  ASSERT_TRUE(fits.ok) << fits.error;
  EXPECT_EQ(fits.parameters.starts, std::vector<Start>{Start::nucleusOf(6)});
}

TEST(RunOptions, OneRunTakesOneValueAndAScanEveryValueOnce) {
  // "0,3" (a decimal comma) says the same, not that 3 is out of bounds.
  for (const std::string option : {"--density", "--bias", "--size", "--start", "--warmup"}) {
    // The lists are chosen so that an entry-by-entry check would often complain about something
    // else: 3 is no density and 0 is no size. For --warmup both 0 and 3 are valid values, so there
    // the list itself is the sole fault.
    const std::string list = option == "--start"  ? "random,jam"
                             : option == "--size" ? "3,0"
                                                  : "0,3";
    EXPECT_EQ(readRun(RunValues::one, {option, list}).error,
              std::string(option).append(": a run takes one value, not the list '") + list + "'");
  }
  // Repeats are dropped at their later appearance and the order of first appearance is kept:
  // 0.5,0.5,0.1 becomes 0.5, 0.1 and jam,random,jam becomes jam, random. The notes follow in the
  // order density, warmup, start.
  const Read scan = readRun(RunValues::lists, {"--density", "0.5,0.5,0.1", "--warmup", "0,5,5",
                                               "--measure", "100", "--start", "jam,random,jam"});
  ASSERT_TRUE(scan.ok) << scan.error;
  EXPECT_EQ(scan.parameters.densities, (std::vector<double>{0.5, 0.1}));
  // Two distinct warmups with one measure give two windows. The check has to stop the test on
  // failure, because the next line indexes the second window.
  ASSERT_EQ(scan.parameters.windows.size(), 2u);
  EXPECT_EQ(scan.parameters.windows[1].warmup, 5);
  EXPECT_EQ(scan.parameters.starts, (std::vector<Start>{Start::jam, Start::random}));
  EXPECT_EQ(scan.notes,
            (std::vector<std::string>{"--density: 0.5 appears more than once; it runs once",
                                      "--warmup: 5 appears more than once; it runs once",
                                      "--start: jam appears more than once; it runs once"}));
  const Read run = readRun(RunValues::one, {"--steps", "2147483647", "--fill", "canonical"});
  ASSERT_TRUE(run.ok) << run.error;
  // The largest accepted step count must come through unchanged; one more is refused in the table
  // of faults above.
  EXPECT_EQ(run.parameters.windows.front().steps(), 2147483647);
  // Giving --steps still fills one window, so this flag is what tells it apart from a window set
  // by --warmup and --measure.
  EXPECT_FALSE(run.parameters.windowGiven);
  EXPECT_EQ(run.parameters.fill, Fill::canonical);
  EXPECT_EQ(run.parameters.densities, std::vector<double>{0.5});
}

TEST(Messages, NamesAndSizesFitOneLine) {
  EXPECT_EQ(escapedText("a\nb\tc\x01"), "a\\nb\\tc\\x01");
  EXPECT_EQ(escapedText("-"), "-");
  EXPECT_EQ(gigabytes(0), "0 GB");
  // A gigabyte here is 2^30 bytes. This is one byte short of 3.5 of them and rounds down to 3,
  // while the exact half on the next line rounds up to 4.
  EXPECT_EQ(gigabytes((3LL << 30) + (1LL << 29) - 1), "3 GB");
  EXPECT_EQ(gigabytes((3LL << 30) + (1LL << 29)), "4 GB");
  // 2^80 bytes exceed any 64-bit integer, so the size has to stay a floating-point number until it
  // is printed.
  EXPECT_EQ(gigabytes(0x1p80L), "1125899906842624 GB");  // 2^50
}

// A row's short name is the option under another name: read, listed for
// completion and shown in the help beside the long one, which messages use.
TEST(RunOptions, AShortNameIsTheOptionItNames) {
  Field quiet;
  quiet.name = "--quiet";
  quiet.kind = FieldKind::flag;
  quiet.lists = form("", "", "no progress bar");
  quiet.shortName = "-q";
  Field runs;
  runs.name = "--runs";
  runs.lists = form("K", "100", "runs per point");
  runs.shortName = "-n";
  // The text has two uses: after a run it is rebuilt from the values looked up by their long
  // names, and otherwise it keeps what the parser wrote, a refusal, the help or the option list.
  const auto read = [&](std::vector<const char*> argv, std::string& text) {
    ProgramOptions line("nelvar-test", {"nelvar-test", "", ""});
    declareFields(line, {quiet, runs}, RunValues::lists);
    argv.insert(argv.begin(), "nelvar-test");
    const ParseOutcome outcome = line.read(static_cast<int>(argv.size()), argv.data(), text);
    if (outcome == ParseOutcome::run)
      text = (line.flag("--quiet") ? "quiet " : "") + line.value("--runs").value_or("");
    return outcome;
  };
  std::string text;
  EXPECT_EQ(read({"-q", "-n", "7"}, text), ParseOutcome::run);
  EXPECT_EQ(text, "quiet 7");
  // With no arguments the flag is off and --runs falls back to the 100 declared in its form.
  EXPECT_EQ(read({}, text), ParseOutcome::run);
  EXPECT_EQ(text, "100");
  // The short and long names count as one option, so giving both is a repeat, and the message uses
  // the long name although -n came first.
  EXPECT_EQ(read({"-n", "1", "--runs", "2"}, text), ParseOutcome::refused);
  EXPECT_EQ(text, "--runs takes one value; give it once");
  EXPECT_EQ(read({"--help"}, text), ParseOutcome::help);
  EXPECT_NE(text.find("  -q, --quiet "), std::string::npos) << text;
  EXPECT_NE(text.find("  -n, --runs K "), std::string::npos) << text;
  EXPECT_EQ(read({ProgramOptions::listOptionsFlag}, text), ParseOutcome::help);
  // The listing follows the order of declaration with the short name before the long one, and
  // shows K where a value is expected. The two help entries at the end are not among the declared
  // fields; ProgramOptions adds them itself.
  EXPECT_EQ(text, "-q\n--quiet\n-n K\n--runs K\n-h\n--help\n");
}

}  // namespace
