// Makes the playground page at build time: the page's template with the
// compiled module inline and the palette and report labels of the programs,
// so that the page speaks the pictures' colours and the report's words.
//
// usage: nelvar-playground-page TEMPLATE.html MODULE.js MODULE.wasm OUTPUT.html
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chart/palette.h"
#include "io/base64.h"
#include "model/report_format.h"

namespace {

constexpr int maxSide = 512;

bool readWhole(const char* path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  text = bytes.str();
  return static_cast<bool>(file);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string rgbArray(chart::Rgb colour) {
  return "[" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
         std::to_string(colour.blue) + "]";
}

// The eight departure labels and TOT, as the report writes them.
std::string labelArray() {
  std::string labels = "[";
  for (const auto& species : departureLabels) {
    for (const std::string_view label : species) labels += "'" + std::string(label) + "',";
  }
  return labels + "'" + std::string(netCurrentLabel) + "']";
}

std::string page(std::string text, const std::string& module, const std::string& binary) {
  // The module first: its text is not scanned for the placeholders.
  text = replaced(text, "@COLOUR_A@", chart::colourA.hex());
  text = replaced(text, "@COLOUR_B@", chart::colourB.hex());
  text = replaced(text, "@COLOUR_EMPTY@", chart::colourEmpty.hex());
  text = replaced(text, "@OUTLINE@", chart::colourEmptyOutline.hex());
  text = replaced(text, "@INK@", chart::colourInk.hex());
  text = replaced(text, "@PAPER@", chart::colourPaper.hex());
  text = replaced(text, "@PANEL@", chart::colourPanel.hex());
  text = replaced(text, "@AXIS@", chart::colourAxis.hex());
  text = replaced(text, "@TICK@", chart::colourTick.hex());
  text = replaced(text, "@RUN@", chart::colourRun.hex());
  text = replaced(text, "@PALETTE@",
                  "{A:" + rgbArray(chart::colourA) + ",B:" + rgbArray(chart::colourB) +
                      ",empty:" + rgbArray(chart::colourEmpty) + "}");
  text = replaced(text, "@LABELS@", labelArray());
  text = replaced(text, "@MAX_SIDE@", std::to_string(maxSide));
  text = replaced(text, "@NELVAR_BINARY@",
                  base64(std::vector<std::uint8_t>(binary.begin(), binary.end())));
  const std::size_t at = text.find("@NELVAR_MODULE@");
  if (at != std::string::npos) text.replace(at, 15, module);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: nelvar-playground-page TEMPLATE.html MODULE.js MODULE.wasm OUTPUT.html\n");
    return 2;
  }
  std::string text;
  std::string module;
  std::string binary;
  for (const auto& [path, content] :
       {std::pair{argv[1], &text}, {argv[2], &module}, {argv[3], &binary}}) {
    if (!readWhole(path, *content)) {
      std::fprintf(stderr, "nelvar-playground-page: cannot read %s\n", path);
      return 1;
    }
  }
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out << page(text, module, binary);
  out.close();
  if (!out) {
    std::fprintf(stderr, "nelvar-playground-page: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
