// The readers of a run's values, one value at a time, apart from the command
// line, so that the playground's WebAssembly holds them without CLI11.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/fields.h"
#include "io/run_options.h"

// A const at namespace scope is local to its file by default; the extern declaration in
// run_options.h is what lets run_fields.cpp link to these texts.
const char* const fillHelp =
    "bernoulli (each site by the density, nelvar's) or canonical (exact "
    "counts)";
const char* const generatorHelp = "lcg (nelvar's) or counter (no period, for long runs)";
const char* const startHelp =
    "random (the fill), jam (a compact jam and a gas), ring (a closed band without tips) or "
    "nucleus:SIZE (the jam's shape, SIZE particles, in a gas)";

namespace {

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

template <typename Choice>
std::optional<Choice> parseChoice(std::optional<Choice> named, const std::string& text,
                                  const std::string& names, std::string& error) {
  // Writes the error only when the lookup found nothing; a found value passes through and leaves
  // the error as it was.
  if (!named) error = inQuotes(text) + " is not one of " + names;
  return named;
}

}  // namespace

std::string notOneValue(const std::string& text) {
  return "a run takes one value, not the list " + inQuotes(text);
}

std::string tooManySites(const TorusSize& size, std::int64_t most) {
  return nameOf(size) + " has more than " + std::to_string(most) + " sites";
}

std::optional<std::int64_t> parseSecond(const std::string& text, std::string& error) {
  // These are the bounds of the --second row too, so both must keep using secondBound.
  const std::optional<std::int64_t> second = parseWhole(text, -secondBound, secondBound);
  if (!second) {
    error = inQuotes(text) + " is not a whole number of seconds from " +
            std::to_string(-secondBound) + " to " + std::to_string(secondBound);
  }
  return second;
}

namespace {

// Several entries where one value is asked: that they are several is the
// fault, whatever is wrong with one of them ("0,3", a decimal comma).
void sayIfSeveral(const std::string& text, std::string& error) {
  if (text.find(',') != std::string::npos) error = notOneValue(text);
}

}  // namespace

std::optional<double> parseOneProbability(const std::string& text, std::string& error) {
  // Uses the list parser, so a single value follows the same rules as an entry of a list. "0,3"
  // fails to parse and "0.2,0.3" parses into two values, but both end in the message of
  // notOneValue().
  const std::optional<std::vector<double>> values = parseProbabilityList(text, error);
  if (!values) {
    sayIfSeveral(text, error);
    return std::nullopt;
  }
  if (!holdsOneValue(*values, text, error)) return std::nullopt;
  return values->front();
}

std::optional<TorusSize> parseOneSize(const std::string& text, std::int64_t mostSites,
                                      std::string& error) {
  const std::optional<std::vector<TorusSize>> sizes = parseSizeList(text, error);
  if (!sizes) {
    sayIfSeveral(text, error);
    return std::nullopt;
  }
  if (!holdsOneValue(*sizes, text, error)) return std::nullopt;
  const TorusSize size = sizes->front();
  // One side is widened first, so the product is formed in 64 bits.
  if (std::int64_t{size.rows} * size.cols > mostSites) {
    error = tooManySites(size, mostSites);
    return std::nullopt;
  }
  return size;
}

std::optional<Fill> parseFill(const std::string& text, std::string& error) {
  return parseChoice(fillNamed(text), text, fillNames(), error);
}

std::optional<Generator> parseGenerator(const std::string& text, std::string& error) {
  return parseChoice(generatorNamed(text), text, generatorNames(), error);
}

std::optional<std::vector<Start>> parseStartList(const std::string& text, std::string& error) {
  std::vector<Start> starts;
  for (const std::string_view field : splitFields(text)) {
    const std::string name(field);
    const std::optional<Start> start = parseChoice(startNamed(name), name, startNames(), error);
    // Compares the 8 characters of "nucleus:", so a name with that prefix that startNamed()
    // refused gets a message about its SIZE in place of the list of names. Shorter names simply
    // compare unequal.
    if (!start && name.compare(0, 8, "nucleus:") == 0) {
      error = inQuotes(name) + " is not nucleus:SIZE with SIZE a whole number from 1 to " +
              std::to_string(maximumSites);
    }
    // One bad entry refuses the whole list, and its message names that entry alone.
    if (!start) return std::nullopt;
    starts.push_back(*start);
  }
  // Repeats are still in the list; readStarts() drops them when a scan reads it.
  return starts;
}

std::optional<Start> parseOneStart(const std::string& text, std::string& error) {
  const std::optional<std::vector<Start>> starts = parseStartList(text, error);
  // The order matters: the list is dereferenced only once it is known to exist. A bad entry keeps
  // the message of parseStartList().
  if (!starts || !holdsOneValue(*starts, text, error)) return std::nullopt;
  return starts->front();
}

bool startFits(Start start, const TorusSize& size, double density, std::string& error) {
  // The other shapes carry no particle count to check, so they fit at any size and density.
  if (start.shape != Start::Shape::nucleus) return true;
  const std::int64_t most = largestNucleus(size.rows, size.cols, density);
  // The limit itself still fits: where most is 1966, nucleus:1966 passes and nucleus:1967 is
  // refused.
  if (start.nucleus <= most) return true;
  // Below 1 there is no size to suggest, so the message says that the torus holds no particle
  // instead of "at most 0".
  error = nameOf(start) + " does not fit " + nameOf(size) + " at density " +
          shortestDecimal(density) + ": " +
          (most < 1 ? std::string("it holds no particle to seed")
                    : "a seed there takes at most " + std::to_string(most) + " particles");
  return false;
}
