/*
 * Builds the HTML shared by the pages that play a run, and codes the run's states compactly for
 * their script. A page is put together in order: pageHead opens the document, the body fragments
 * follow, and endPage embeds the data and scripts and closes it. The states travel in that data as
 * text from codedStates, which stores a state as its differences from the one before whenever that
 * takes fewer bytes.
 */
#include "view/page_parts.h"

#include "chart/palette.h"
#include "chart/svg.h"
#include "io/base64.h"
#include "io/json.h"
#include "io/template_fill.h"
#include "view/page_assets.h"

namespace {

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 172, 2, and
// values below 128 take one byte.
void appendVarint(std::uint64_t value, std::vector<std::uint8_t>& out) {
  while (value >= 128) {
    out.push_back(static_cast<std::uint8_t>((value & 127u) | 128u));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// The sites that differ, in order: the gap since the last change, doubled,
// plus 0 when the new code is the old one plus 1 (mod 3), 1 when plus 2.
std::vector<std::uint8_t> changesBetween(const PackedState& before, const PackedState& after,
                                         std::int64_t sites) {
  // Both states must have the same length and hold only codes 0 to 2; a changed site then has just
  // two possible new codes, which one bit tells apart. If site 5 goes from 0 to 1 and site 9 from
  // 1 to 0, the values are 5 * 2 + 0 = 10 and 3 * 2 + 1 = 7.
  std::vector<std::uint8_t> out;
  // Starting at -1 makes the first gap the site's own index, so a change at site 0 has gap 0.
  std::int64_t last = -1;
  for (std::size_t byte = 0; byte < after.size(); ++byte) {
    // Equal bytes rule out four sites at once, which is quick when few sites change.
    if (before[byte] == after[byte]) continue;
    // The bound on sites leaves out the padding in the last byte when the count is not a multiple
    // of 4.
    for (std::int64_t k = std::int64_t(byte) * 4; k < std::int64_t(byte + 1) * 4 && k < sites;
         ++k) {
      const int was = codeAt(before, k);
      const int is = codeAt(after, k);
      if (was == is) continue;
      const std::uint64_t turn = is == (was + 1) % 3 ? 0u : 1u;
      appendVarint(static_cast<std::uint64_t>(k - last - 1) * 2 + turn, out);
      last = k;
    }
  }
  return out;
}

// A colour as the canvas's 32-bit pixels hold it on a little-endian machine.
std::string pixelOf(chart::Rgb rgb) {
  // Opaque alpha sits in the top byte and red in the lowest, so pure red is 0xff0000ff. It is
  // written in decimal because JSON has no hexadecimal numbers.
  const std::uint32_t value =
      0xff000000u | (std::uint32_t{rgb.blue} << 16) | (std::uint32_t{rgb.green} << 8) | rgb.red;
  return std::to_string(value);
}

}  // namespace

std::string pageHead(std::string_view title, std::string_view pageStyle) {
  // The two styles are joined before filling, so the page's own rules can use the same
  // placeholders as the shared ones.
  const std::string style = filledTemplate(std::string(pageCss) + std::string(pageStyle),
                                           {{"INK", chart::colourInk.shortHex()},
                                            {"PAPER", chart::colourPaper.shortHex()},
                                            {"PANEL", chart::colourPanel.hex()},
                                            {"EMPTY", chart::colourEmpty.hex()},
                                            {"OUTLINE", chart::colourEmptyOutline.shortHex()},
                                            {"COLOUR_A", chart::colourA.hex()},
                                            {"COLOUR_B", chart::colourB.hex()},
                                            {"CHART_STYLE", chart::styleRules()}});
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>nelvar: " +
         chart::escaped(title) + "</title>\n<style>\n" + style + "</style>\n</head>\n<body>\n";
}

std::string latticeFrame() {
  return "<div id=\"frame\"><canvas id=\"lattice\" role=\"img\" aria-label=\"the lattice\">"
         "</canvas></div>\n";
}

std::string speciesKey(std::int64_t particlesA, std::int64_t particlesB) {
  return "<p class=\"key\"><span class=\"site-A\"></span>A: " + std::to_string(particlesA) +
         " particles, hop mostly N (down) and E (right)<br><span class=\"site-B\"></span>B: " +
         std::to_string(particlesB) +
         " particles, hop mostly S (up) and O (west, left)<br><span class=\"site-empty\"></span>"
         "empty site. Row 0 is at the top, column 0 at the left.</p>\n"
         "<p>Keys: left and right arrows step, space plays and pauses. Link to a moment by "
         "adding <code>#step=N</code> to this page's address.</p>\n";
}

std::string playerControls(std::size_t lastState) {
  return "<div id=\"state\"></div>\n<input id=\"slider\" type=\"range\" min=\"0\" max=\"" +
         std::to_string(lastState) +
         "\" value=\"0\" aria-label=\"state\">\n"
         "<div id=\"controls\"><button id=\"previous\" title=\"previous (left arrow)\">&#9664;"
         "</button><button id=\"play\">Play</button><button id=\"next\" title=\"next (right "
         "arrow)\">&#9654;</button><label>speed <select id=\"speed\"><option value=\"400\">slow"
         "</option><option value=\"150\" selected>normal</option><option value=\"50\">fast"
         "</option><option value=\"15\">fastest</option></select></label></div>\n";
}

// The data goes in unescaped, so it must not contain a closing script tag. Its element comes
// before the scripts so that it is already parsed when they run, and the player comes before
// pageScript, which relies on it.
void endPage(std::string& page, std::string_view data, std::string_view pageScript) {
  page += "<script id=\"data\" type=\"application/json\">";
  page += data;
  page += "</script>\n<script>\n";
  page += playerJs;
  page += "</script>\n<script>\n";
  page += pageScript;
  page += "</script>\n</body>\n</html>\n";
}

std::string paletteJson() {
  return jsonArray({pixelOf(chart::colourEmpty), pixelOf(chart::colourA), pixelOf(chart::colourB)});
}

// F marks a whole state and D a list of changes. A list refers to the state just before, itself
// perhaps a list, so a reader has to rebuild the states in order.
std::string codedStates(const std::vector<PackedState>& states, std::int64_t sites) {
  std::string out = "[";
  for (std::size_t k = 0; k < states.size(); ++k) {
    std::vector<std::uint8_t> changes;
    if (k > 0) changes = changesBetween(states[k - 1], states[k], sites);
    // Sizes are compared before base64, and a tie goes to the whole state: 900 sites pack into 225
    // bytes, so a list is used up to 224.
    const bool whole = k == 0 || changes.size() >= states[k].size();
    out += k == 0 ? "\"" : ",\"";
    out += whole ? "F" + base64(states[k]) : "D" + base64(changes);
    out += "\"";
  }
  return out + "]";
}
