#include "web/playground_run.h"

#include <algorithm>
#include <vector>

#include "io/closest_name.h"
#include "io/fields.h"
#include "io/run_options.h"
#include "model/run_settings.h"
#include "model/run_window.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query's name or value as a browser decodes it: '+' is a blank and %XX a
// byte; a '%' without two hexadecimal digits stays as it is.
std::string decoded(std::string_view text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '+') {
      out += ' ';
    } else if (text[k] == '%' && k + 2 < text.size() && hexDigit(text[k + 1]) >= 0 &&
               hexDigit(text[k + 2]) >= 0) {
      out += static_cast<char>(16 * hexDigit(text[k + 1]) + hexDigit(text[k + 2]));
      k += 2;
    } else {
      out += text[k];
    }
  }
  return out;
}

struct Field {
  std::string name;
  std::string value;
};

std::vector<Field> fieldsOf(std::string_view address) {
  if (!address.empty() && address.front() == '#') address.remove_prefix(1);
  std::vector<Field> fields;
  for (const std::string_view pair : splitFields(address, '&')) {
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    fields.push_back({decoded(pair.substr(0, equals)),
                      equals == std::string_view::npos ? "" : decoded(pair.substr(equals + 1))});
  }
  return fields;
}

bool readSize(const std::string& text, TorusSize& size, std::string& error) {
  const std::optional<TorusSize> read = parseOneSize(text, maximumSites, error);
  if (!read) return false;
  if (read->rows > playgroundMaxSide || read->cols > playgroundMaxSide) {
    error = nameOf(*read) + " has a side above " + std::to_string(playgroundMaxSide) +
            ", the most the playground draws";
    return false;
  }
  size = *read;
  return true;
}

// One field into the run; `error` without the field's name.
bool readField(const Field& field, PlaygroundRun& run, std::string& error) {
  const auto into = [&](auto parsed, auto& out) {
    if (!parsed) return false;
    out = *parsed;
    return true;
  };
  if (field.name == "second") return into(parseSecond(field.value, error), run.second);
  if (field.name == "density") return into(parseOneProbability(field.value, error), run.density);
  if (field.name == "bias") return into(parseOneProbability(field.value, error), run.bias);
  if (field.name == "size") return readSize(field.value, run.size, error);
  if (field.name == "fill") return into(parseFill(field.value, error), run.fill);
  if (field.name == "generator") return into(parseGenerator(field.value, error), run.generator);
  if (field.name == "start") return into(parseOneStart(field.value, error), run.start);
  return into(parseWhole(field.value, 0, maximumSteps, error), run.step);
}

}  // namespace

std::optional<PlaygroundRun> playgroundRunOf(std::string_view address, std::string& error) {
  static const std::vector<std::string> names = {"second", "density",   "bias",  "size",
                                                 "fill",   "generator", "start", "step"};
  PlaygroundRun run;
  std::vector<std::string> seen;
  for (const Field& field : fieldsOf(address)) {
    if (std::find(names.begin(), names.end(), field.name) == names.end()) {
      std::string all;
      for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
      const std::string closest = closestName(field.name, names);
      error = "'" + field.name + "' is not one of " + all +
              (closest.empty() ? "" : " (did you mean " + closest + "?)");
      return std::nullopt;
    }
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
  if (!startFits(run.start, run.size, run.density, error)) {
    error = "start: " + error;
    return std::nullopt;
  }
  return run;
}

RunSettings PlaygroundRun::settings() const {
  RunSettings settings;
  settings.rows = size.rows;
  settings.cols = size.cols;
  settings.density = density;
  settings.bias = bias;
  settings.seed = seedOfSecond(second);
  settings.fill = fill;
  settings.generator = generator;
  settings.start = start;
  return settings;
}

std::string describedForPage(const PlaygroundRun& run) {
  return std::to_string(run.second) + "\n" + shortestDecimal(run.density) + "\n" +
         shortestDecimal(run.bias) + "\n" + std::to_string(run.size.rows) + "\n" +
         std::to_string(run.size.cols) + "\n" + std::to_string(run.step) + "\n" +
         std::to_string(seedOfSecond(run.second)) + "\n" + nameOf(run.fill) + "\n" +
         nameOf(run.generator) + "\n" + nameOf(run.start);
}
