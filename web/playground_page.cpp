// Makes the playground page at build time: the page's template
// (playground.html) and script (playground.js) with the compiled module
// inline, and the palette and the report's labels of the programs as the
// script's data, so that the page speaks the pictures' colours and the
// report's words. The jam rule is the module's own (nelvar_jam_order).
//
// usage: nelvar-playground-page MODULE.js MODULE.wasm OUTPUT.html
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chart/palette.h"
#include "io/base64.h"
#include "io/json.h"
#include "io/run_fields.h"
#include "io/run_options.h"
#include "io/template_fill.h"
#include "model/report_format.h"
#include "model/run_definition.h"
#include "web/playground_assets.h"
#include "web/playground_run.h"

namespace {

// Reads in binary mode so that the WebAssembly bytes arrive unchanged, with no newline
// translation. The copy runs through the stream buffer, so the result reflects whether the file
// opened; an empty file gives an empty text and true.
bool readWhole(const char* path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  text = bytes.str();
  return static_cast<bool>(file);
}

// The channels go in as decimal digits without quotes, so the script gets numbers: red 255, green
// 128, blue 0 become an array of 255, 128 and 0.
std::string rgbArray(chart::Rgb colour) {
  return jsonArray(
      {std::to_string(colour.red), std::to_string(colour.green), std::to_string(colour.blue)});
}

// The eight departure labels and TOT, as the report writes them.
std::string labelArray() {
  std::vector<std::string> labels;
  // Flattens species by direction, the layout of nelvar_departures: with four labels a species,
  // species 1, direction 2 lands at 4 * 1 + 2 = 6, and the net current's label follows at 8.
  for (const auto& species : departureLabels) {
    for (const std::string_view label : species) labels.push_back(jsonString(label));
  }
  labels.push_back(jsonString(netCurrentLabel));
  return jsonArray(labels);
}

// The run's fields that the address names, in the table's order: the
// script's controls and the address it writes.
std::vector<const Field*> addressFields() {
  std::vector<const Field*> fields;
  for (const Field& field : runFields()) {
    if (field.playgroundKey[0] != '\0') fields.push_back(&field);
  }
  return fields;
}

std::string keyArray() {
  std::vector<std::string> keys;
  for (const Field* field : addressFields()) keys.push_back(jsonString(field->playgroundKey));
  return jsonArray(keys);
}

// A choice's select, its help as the title: a choice named NAME:SIZE (a
// nucleus) is its NAME, with its size in a field of its own beside it,
// shown by the script only while NAME is chosen.
std::string selectOf(const Field& field) {
  const std::string key = field.playgroundKey;
  std::string options;
  std::string sized;
  for (const std::string& choice : field.choices) {
    const std::string name = choice.substr(0, choice.find(':'));
    options += "<option>" + name + "</option>";
    if (name != choice) {
      sized += "\n<label id=\"" + name + "Field\">of <input id=\"" + name +
               "\" type=\"text\" inputmode=\"numeric\" placeholder=\"" +
               choice.substr(choice.find(':') + 1) + "\" style=\"width:5em\"> particles</label>";
    }
  }
  return "<label>" + key + " <select id=\"" + key + "\" title=\"" + field.one.help + "\">" +
         options + "</select></label>" + sized;
}

// A text field for each, a size with its default as the placeholder and
// the note on its forms, or a select for a choice; one a line, the
// template ending the last.
std::string controls() {
  std::string html;
  for (const Field* field : addressFields()) {
    const std::string key = field->playgroundKey;
    if (!html.empty()) html += "\n";
    if (!field->choices.empty()) {
      html += selectOf(*field);
      continue;
    }
    html += "<label>" + key + " <input id=\"" + key + "\" type=\"text\" inputmode=\"" +
            field->playgroundInput + "\"";
    if (field->kind == FieldKind::sizes) {
      const RunDefinition defaults;
      html += " placeholder=\"" + nameOf(TorusSize{defaults.rows, defaults.cols}) +
              "\" aria-describedby=\"sizehelp\"";
    }
    html += "></label>";
  }
  return html;
}

std::string pageData(const std::string& binary) {
  const std::string palette = JsonObject()
                                  .field("A", rgbArray(chart::colourA))
                                  .field("B", rgbArray(chart::colourB))
                                  .field("empty", rgbArray(chart::colourEmpty))
                                  .text();
  const std::string colours = JsonObject()
                                  .field("ink", jsonString(chart::colourInk.hex()))
                                  .field("axis", jsonString(chart::colourAxis.hex()))
                                  .field("tick", jsonString(chart::colourTick.hex()))
                                  .field("run", jsonString(chart::colourRun.hex()))
                                  .field("marker", jsonString(chart::colourB.hex()))
                                  .field("faint", jsonString(chart::colourFaint.hex()))
                                  .text();
  return JsonObject()
      .field("labels", labelArray())
      .field("fields", keyArray())
      .field("palette", palette)
      .field("colours", colours)
      .field("module", jsonString(base64(std::vector<std::uint8_t>(binary.begin(), binary.end()))))
      .text();
}

std::string page(const std::string& module, const std::string& binary) {
  return filledTemplate(playgroundHtml, {{"COLOUR_A", chart::colourA.hex()},
                                         {"COLOUR_B", chart::colourB.hex()},
                                         {"COLOUR_EMPTY", chart::colourEmpty.hex()},
                                         {"OUTLINE", chart::colourEmptyOutline.hex()},
                                         {"INK", chart::colourInk.hex()},
                                         {"PAPER", chart::colourPaper.hex()},
                                         {"PANEL", chart::colourPanel.hex()},
                                         {"TICK", chart::colourTick.hex()},
                                         {"MAX_SIDE", std::to_string(playgroundMaxSide)},
                                         {"CONTROLS", controls()},
                                         {"START_HELP", startHelp},
                                         {"DATA", pageData(binary)},
                                         {"NELVAR_MODULE", module},
                                         {"PLAYGROUND_SCRIPT", playgroundJs}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: nelvar-playground-page MODULE.js MODULE.wasm OUTPUT.html\n");
    return 2;
  }
  std::string module;
  std::string binary;
  // The pairs hold pointers because the list's elements are const: readWhole fills module and
  // binary themselves, not copies.
  for (const auto& [path, content] : {std::pair{argv[1], &module}, {argv[2], &binary}}) {
    if (!readWhole(path, *content)) {
      std::fprintf(stderr, "nelvar-playground-page: cannot read %s\n", path);
      return 1;
    }
  }
  // Opened, and so truncated, only after both inputs were read: an input that cannot be opened
  // leaves an earlier page as it was.
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << page(module, binary);
  // Closing flushes the buffer, so a late write error, such as a full disk, shows in the test
  // below instead of passing unseen in the destructor.
  out.close();
  if (!out) {
    std::fprintf(stderr, "nelvar-playground-page: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
