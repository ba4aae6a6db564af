/*
 * Turns the text of a playground address into a checked run, and a run back into the lines the
 * page shows. The text is cut into name and value pairs, each pair is decoded, and each value goes
 * to the reader of its field, which writes into a run that began with the defaults. The first pair
 * refused ends the reading with one line of error, so a half-filled run is never returned. Whether
 * the start fits is checked last, once size and density are settled.
 */
#include "web/playground_run.h"

#include <vector>

#include "io/closest_name.h"
#include "io/fields.h"
#include "io/run_fields.h"
#include "io/run_options.h"
#include "model/run_settings.h"
#include "model/run_window.h"

namespace {

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, which decoded() tests for
// before it combines two digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An address's name or value: %XX a byte, a '%' without two hexadecimal
// digits as it is. A '+' is a plus, as the tools read "+0.5" (an address
// is no form, whose '+' would be a blank).
std::string decoded(std::string_view text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // The length test comes first, so that neither digit is read past the end: "%4" at the end of
    // the text stays as it is.
    if (text[k] == '%' && k + 2 < text.size() && hexDigit(text[k + 1]) >= 0 &&
        hexDigit(text[k + 2]) >= 0) {
      // For example, "%2B" gives 16 * 2 + 11 = 43, a '+'.
      out += static_cast<char>(16 * hexDigit(text[k + 1]) + hexDigit(text[k + 2]));
      // Steps over both digits; what was decoded is not read again, so "%2541" becomes "%41" and
      // not "A".
      k += 2;
    } else {
      out += text[k];
    }
  }
  return out;
}

struct AddressField {
  std::string name;
  std::string value;
};

// Splits before decoding, so an escaped '&' (%26) or '=' (%3D) stays part of its name or value.
// Only the first '=' of a pair divides it.
std::vector<AddressField> fieldsOf(std::string_view address) {
  if (!address.empty() && address.front() == '#') address.remove_prefix(1);
  std::vector<AddressField> fields;
  for (const std::string_view pair : splitFields(address, '&')) {
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    // Without an '=' the whole piece is the name and the value is empty, which playgroundRunOf
    // refuses.
    fields.push_back({decoded(pair.substr(0, equals)),
                      equals == std::string_view::npos ? "" : decoded(pair.substr(equals + 1))});
  }
  return fields;
}

// Writes rows and columns only after both checks pass; 512 is still allowed as a side, 513 is not.
bool readSize(const std::string& text, RunDefinition& definition, std::string& error) {
  const std::optional<TorusSize> read = parseOneSize(text, maximumSites, error);
  if (!read) return false;
  if (read->rows > playgroundMaxSide || read->cols > playgroundMaxSide) {
    error = nameOf(*read) + " has a side above " + std::to_string(playgroundMaxSide) +
            ", the most the playground draws";
    return false;
  }
  definition.rows = read->rows;
  definition.cols = read->cols;
  return true;
}

constexpr const char* stepKey = "step";

// The field of a key, or nullptr for the step (and for a key the page has not).
const Field* fieldOfKey(const std::string& key) {
  for (const Field& field : runFields()) {
    if (key == field.playgroundKey) return &field;
  }
  return nullptr;
}

bool known(const std::string& key) { return key == stepKey || fieldOfKey(key) != nullptr; }

// One field into the run; `error` without the field's name.
bool readField(const AddressField& field, PlaygroundRun& run, std::string& error) {
  const auto into = [&](auto parsed, auto& out) {
    if (!parsed) return false;
    out = *parsed;
    return true;
  };
  // The step must be handled before the lookup below, since fieldOfKey gives nullptr for it.
  if (field.name == stepKey) return into(parseWhole(field.value, 0, maximumSteps, error), run.step);
  const std::string option = fieldOfKey(field.name)->name;
  RunDefinition& definition = run.definition;
  if (option == "--second") return into(parseSecond(field.value, error), definition.second);
  if (option == "--density")
    return into(parseOneProbability(field.value, error), definition.density);
  if (option == "--bias") return into(parseOneProbability(field.value, error), definition.bias);
  if (option == "--fill") return into(parseFill(field.value, error), definition.fill);
  if (option == "--generator")
    return into(parseGenerator(field.value, error), definition.generator);
  if (option == "--start") return into(parseOneStart(field.value, error), definition.start);
  // Whatever matched no option above is read as a size, so a further field with a page key needs a
  // branch of its own before this line.
  return readSize(field.value, definition, error);
}

}  // namespace

std::vector<std::string> playgroundKeyList() {
  std::vector<std::string> keys;
  for (const Field& field : runFields()) {
    if (field.playgroundKey[0] != '\0') keys.emplace_back(field.playgroundKey);
  }
  keys.emplace_back(stepKey);
  return keys;
}

std::string playgroundKeys() {
  std::string keys;
  for (const std::string& key : playgroundKeyList()) keys += (keys.empty() ? "" : ", ") + key;
  return keys;
}

std::optional<PlaygroundRun> playgroundRunOf(std::string_view address, std::string& error) {
  PlaygroundRun run;
  std::vector<std::string> seen;
  for (const AddressField& field : fieldsOf(address)) {
    if (!known(field.name)) {
      const std::string closest = closestName(field.name, playgroundKeyList());
      error = "'" + field.name + "' is not one of " + playgroundKeys() +
              (closest.empty() ? "" : " (did you mean " + closest + "?)");
      return std::nullopt;
    }
    // Names are compared decoded, so "%73tep" repeats "step".
    for (const std::string& name : seen) {
      if (name != field.name) continue;
      error = field.name + " takes one value; give it once";
      return std::nullopt;
    }
    seen.push_back(field.name);
    if (field.value.empty()) {
      error = field.name + " needs a value";
      return std::nullopt;
    }
    std::string reason;
    if (!readField(field, run, reason)) {
      error = field.name + ": " + reason;
      return std::nullopt;
    }
  }
  // The seed and the torus's particles, whichever field came first.
  const RunDefinition& definition = run.definition;
  // Runs also when the address gives no start, with the default one in its place.
  if (!startFits(definition.start, TorusSize{definition.rows, definition.cols}, definition.density,
                 error)) {
    error.insert(0, "start: ");
    return std::nullopt;
  }
  return run;
}

// Ten values without labels, told apart by position alone, with no newline after the last.
std::string describedForPage(const PlaygroundRun& run) {
  const RunDefinition& definition = run.definition;
  return std::to_string(definition.second) + "\n" + shortestDecimal(definition.density) + "\n" +
         shortestDecimal(definition.bias) + "\n" + std::to_string(definition.rows) + "\n" +
         std::to_string(definition.cols) + "\n" + std::to_string(run.step) + "\n" +
         std::to_string(seedOfSecond(definition.second)) + "\n" + nameOf(definition.fill) + "\n" +
         nameOf(definition.generator) + "\n" + nameOf(definition.start);
}
