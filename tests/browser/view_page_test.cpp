/*
 * Tests the page that nelvar-view writes by opening it in headless chromium and reading the DOM it
 * dumps. The fixture's measured() adds a script to a run's page, shows it in a frame and returns
 * the script's findings as text, which the first test parses at a narrow and a wide window. The
 * second test leaves the page as written, searches its source for outside references, then opens
 * it at #step=50. Both are skipped where chromium is not found.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include <unistd.h>

#include "support/view_program.h"

namespace {

// Measures the page in a real browser at a window's width: runs a script
// after the page's own that steps through states and writes what it finds
// into the DOM, which chromium then dumps. Headless chromium lays out no
// window narrower than 500 px, so the page is shown in a frame of the width.
class PageInABrowser : public ViewProgram {
 protected:
  std::string measured(int width) {  // names unlike the page script's own
    const std::string page = dir + "/run.html";
    const CommandResult made = view("-o " + shellQuoted(page) + " " + shellQuoted(dense));
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
    // string cannot do.
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    std::string html = readFile(page);
    // A value set by script fires no input event, so the slider's is sent by hand. State n is
    // compared with trace point n - 1, the trace having no point for state 0: state 1 belongs on
    // point 0, state 100 on point 99. The tick is measured in the first SVG with a width, as a
    // hidden one measures 0.
    const std::string measure = R"(<script>
const measures=[],slider=document.getElementById('slider');
for(const n of [1,2,37,50,99,100]){slider.value=String(n);slider.dispatchEvent(new Event('input'));
 for(const s of ['current','current-narrow']){
  const x=Number(document.getElementById(s+'-marker').getAttribute('x1'));
  const p=document.getElementById(s+'-trace').points.getItem(n-1).x;
  measures.push(s+' '+n+' '+(Math.abs(x-p)<1e-9?'on':'off '+x+' '+p));}}
measures.push('scrollWidth '+document.documentElement.scrollWidth);
const shown=[...document.querySelectorAll('svg')].find(e=>e.getBoundingClientRect().width>0);
measures.push('tick '+Math.round(shown.querySelector('.tick').getBoundingClientRect().height));
const box=document.getElementById('lattice').getBoundingClientRect();
measures.push('lattice '+Math.round(box.left)+' '+Math.round(box.right));
const pre=document.createElement('pre');pre.id='measured';pre.textContent=measures.join('\n');
document.body.appendChild(pre);
</script>)";
    // Just before the last closing body tag, so the page's own elements and script come first.
    // Without that tag, insert() would throw std::out_of_range.
    html.insert(html.rfind("</body>"), measure);
    std::ofstream(page, std::ios::binary) << html;
    const std::string outer = dir + "/frame.html";
    // The dump holds the outer document, not what is inside a frame, so onload moves the
    // measurements out.
    std::ofstream(outer, std::ios::binary)
        << "<!DOCTYPE html><html><body style=\"margin:0\"><iframe width=\"" << width
        << "\" height=\"900\" style=\"border:0\" onload=\"document.body.append("
           "this.contentDocument.getElementById('measured'))\" src=\"run.html\"></iframe>"
           "</body></html>\n";
    // The 100 px added keep the window above chromium's least width: a frame of 420 gets a window
    // of 520. Reaching into the frame needs --allow-file-access-from-files, and chromium will not
    // run as root with its sandbox.
    const CommandResult dom = runCommand(
        "timeout 120 chromium --headless --disable-gpu --no-first-run "
        "--allow-file-access-from-files "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--hide-scrollbars --user-data-dir=" +
        shellQuoted(dir + "/profile") + (geteuid() == 0 ? " --no-sandbox" : "") +
        " --window-size=" + std::to_string(width + 100) + ",1000 --dump-dom " +
        shellQuoted("file://" + outer));
    std::smatch found;
    if (!std::regex_search(dom.out, found, std::regex("<pre id=\"measured\">([^<]*)</pre>")))
      return "no measure: " + dom.err.substr(0, 500);
    return found[1].str();
  }
  static bool haveChromium() { return runCommand("command -v chromium").exitStatus == 0; }
};

TEST_F(PageInABrowser, TheMarkerLandsOnEachPointAndANarrowWindowNeedsNoSidewaysScroll) {
  if (!haveChromium()) GTEST_SKIP() << "chromium (Debian chromium) is not installed";
  for (const int width : {420, 1200}) {
    const std::string found = measured(width);
    // One search covers all twelve marker checks, six states on two traces. Text without
    // measurements would pass it too, hence the two searches for "on" below.
    EXPECT_EQ(found.find("off"), std::string::npos) << width << ":\n" << found;
    EXPECT_NE(found.find("current 99 on"), std::string::npos) << width << ":\n" << found;
    EXPECT_NE(found.find("current-narrow 100 on"), std::string::npos) << width << ":\n" << found;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(found, m, std::regex("scrollWidth (\\d+)"))) << found;
    EXPECT_LE(std::stoi(m[1].str()), width) << found;
    ASSERT_TRUE(std::regex_search(found, m, std::regex("tick (\\d+)"))) << found;
    EXPECT_GE(std::stoi(m[1].str()), 10) << "tick labels too small to read at " << width;
    ASSERT_TRUE(std::regex_search(found, m, std::regex("lattice (\\d+) (\\d+)"))) << found;
    EXPECT_LE(std::stoi(m[2].str()), width) << found;
    // Only the wide window has room for the lattice's 451 px; at 420 it just has to fit.
    if (width > 600) {
      EXPECT_EQ(std::stoi(m[2].str()) - std::stoi(m[1].str()), 451) << found;
    }
  }
}

// The page in a real browser, at the address of one state.
TEST_F(PageInABrowser, ThePageOpensAtTheStateOfItsAddressAndFetchesNothing) {
  if (!haveChromium()) GTEST_SKIP() << "chromium (Debian chromium) is not installed";
  const std::string page = dir + "/run.html";
  const CommandResult made = view("-o " + shellQuoted(page) + " " + shellQuoted(dense));
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const std::string html = readFile(page);
  EXPECT_LE(html.size(), 300u * 1024u);
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';"),
            std::string::npos);
  // Nothing that could name another resource.
  for (const char* reference : {"http:", "https:", "//", "src=", "href=", "url(", "@import"}) {
    // "//" also rules out line comments in the page's script.
    EXPECT_EQ(html.find(reference), std::string::npos) << reference;
  }
  // Both seconds are named because they give the same run: 1700000000 + 2^31 = 3847483648.
  EXPECT_NE(html.find("<title>nelvar: dense run (density 0.5) of clock second 1700000000 or "
                      "3847483648</title>"),
            std::string::npos);

  const std::string profile = dir + "/profile";
  // Logging to stderr is what brings console messages into dom.err, where they are searched for
  // below.
  const std::string browser =
      std::string(
          "chromium --headless --disable-gpu --disable-quic --no-first-run "
          "--disable-background-networking --disable-component-update --disable-sync "
          "--user-data-dir=") +
      shellQuoted(profile) + (geteuid() == 0 ? " --no-sandbox" : "") +
      " --enable-logging=stderr --v=0 --dump-dom " + shellQuoted("file://" + page + "#step=50");
  const CommandResult dom = runCommand("timeout 120 " + browser);
  ASSERT_EQ(dom.exitStatus, 0) << "chromium (Debian chromium) failed: " << dom.err;
  // The console gets every script error and every request the page's
  // policy blocks; there must be none.
  EXPECT_EQ(dom.err.find(":CONSOLE"), std::string::npos) << dom.err;
  // The sites it draws are checked against the run in tests/browser.
  EXPECT_TRUE(
      std::regex_search(dom.out, std::regex("<canvas id=\"lattice\"[^>]*data-state=\"50\"")))
      << dom.out.substr(0, 2000);
  EXPECT_NE(dom.out.find("State 50 of 100"), std::string::npos);
  EXPECT_TRUE(std::regex_search(dom.out, std::regex("49 </span> <span>A_N \\d+</span>")));
}

}  // namespace
