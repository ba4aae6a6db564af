#include <gtest/gtest.h>
#if NELVAR_HAS_GIF
#include <gif_lib.h>
#endif

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/view_support.h"
#include "view/animation.h"
#include "view/page.h"
#include "view/replay.h"
#include "view/report_reader.h"

namespace {

std::string expectedLine(const std::string& name, const std::string& kind, long long second) {
  const long long low = second % 2147483648LL;
  return name + ": " + kind + " run of clock second " +
         describeSecond(static_cast<std::uint32_t>(low)) + " or " +
         describeSecond(static_cast<std::uint32_t>(low + 2147483648LL)) + "; every line matches";
}

TEST(Check, NamesBothSecondsOfTheReferenceReports) {
  EXPECT_EQ(describeSecond(1700000000u), "1700000000 (2023-11-14 22:13:20 UTC)");
  EXPECT_EQ(describeSecond(3847483648u), "3847483648 (2091-12-03 01:27:28 UTC)");
  for (const char* kind : {"dense", "sparse"}) {
    const Verdict verdict = checkReport(readText(goldenText(kind)), 8);
    ASSERT_TRUE(verdict.run.has_value()) << verdict.message;
    EXPECT_EQ(verdict.message, expectedLine("run.txt", kind, 1700000000));
    EXPECT_EQ(verdict.run->density, std::string(kind) == "dense" ? 0.5 : 0.1);
  }
}

TEST(Check, SaysWhenNoSecondGivesTheInitialLattice) {
  Report report = readText(goldenText("dense"));
  std::swap(report.initial[0][2], report.initial[0][3]);  // " B" to "B "
  const Verdict verdict = checkReport(report, 8);
  EXPECT_FALSE(verdict.run.has_value());
  EXPECT_EQ(verdict.message, "run.txt: no clock second gives its initial lattice, dense or sparse");
}

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Edits that keep every count consistent, so only the replay can tell.
TEST(Check, NamesTheFirstLineThatTheRunDoesNotGive) {
  const std::string golden = goldenText("dense");
  const struct {
    std::string edited;
    std::string message;
  } cases[] = {
      // One A moved from N to E in step 3 and back in step 4: same TOT, same sums.
      {replacedOnce(replacedOnce(golden, "3  A_N 27 A_E 30", "3  A_N 26 A_E 31"),
                    "4  A_N 21 A_E 26", "4  A_N 22 A_E 25"),
       "run.txt:37: step 3: the report says A_N 26, the run of second 1700000000 gives 27"},
      // Two steps swapped.
      {replacedOnce(
           replacedOnce(
               replacedOnce(golden, "\n3  A_N 27 A_E 30 A_S 4 A_O 4 B_N 4 B_E 2 B_S 30", "\n3  X"),
               "\n4  A_N 21 A_E 26 A_S 5 A_O 6 B_N 2 B_E 3 B_S 27 B_O 29 TOT 87",
               "\n4  A_N 27 A_E 30 A_S 4 A_O 4 B_N 4 B_E 2 B_S 30 B_O 35 TOT 108"),
           "\n3  X B_O 35 TOT 108",
           "\n3  A_N 21 A_E 26 A_S 5 A_O 6 B_N 2 B_E 3 B_S 27 B_O 29 TOT 87"),
       "run.txt:37: step 3: the report says A_N 21, the run of second 1700000000 gives 27"},
  };
  for (const auto& c : cases) {
    const Verdict verdict = checkReport(readText(c.edited), 8);
    EXPECT_FALSE(verdict.run.has_value());
    EXPECT_EQ(verdict.message, c.message);
  }
}

TEST_F(ViewProgram, ChecksReportsOfAnySecondAndExitsByTheWorst) {
  std::vector<std::string> paths;
  std::string expected;
  for (const long long second : {0LL, 2147483647LL, 2147483648LL, 4294967295LL}) {
    for (const char* kind : {"dense", "sparse"}) {
      paths.push_back(report(second, kind));
      expected += expectedLine(paths.back(), kind, second) + "\n";
    }
  }
  std::string arguments;
  for (const std::string& path : paths) arguments += " " + shellQuoted(path);
  const CommandResult all = view("--check" + arguments);
  EXPECT_EQ(all.exitStatus, 0) << all.err;
  EXPECT_EQ(all.out, expected);

  // One A moved from N to E in one step and back in the next keeps every
  // sum the reader checks; the replay names the step.
  const std::string edited = dir + "/edited.txt";
  const std::string golden = goldenText("dense");
  std::ofstream(edited) << replacedOnce(
      replacedOnce(golden, "3  A_N 27 A_E 30", "3  A_N 26 A_E 31"), "4  A_N 21 A_E 26",
      "4  A_N 22 A_E 25");
  const CommandResult mixed = view("--check " + shellQuoted(edited) + " " + shellQuoted(paths[0]));
  EXPECT_EQ(mixed.exitStatus, 1);
  EXPECT_EQ(mixed.out, edited +
                           ":37: step 3: the report says A_N 26, the run of second 1700000000 "
                           "gives 27\n" +
                           expected.substr(0, expected.find('\n') + 1));

  const CommandResult broken = view("--check " + shellQuoted(paths[0]) + " /dev/null");
  EXPECT_EQ(broken.exitStatus, 2);
  EXPECT_EQ(broken.err,
            "nelvar-view: /dev/null:1: expected a nelvar report, found an empty input\n");
}

// The page in a real browser, at the address of one state.
TEST_F(ViewProgram, ThePageShowsTheReplayedStateOfItsAddressAndFetchesNothing) {
  const std::string page = dir + "/run.html";
  const CommandResult made = view("-o " + shellQuoted(page) + " " + shellQuoted(dense));
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const std::string html = readFile(page);
  EXPECT_LE(html.size(), 300u * 1024u);
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';"),
            std::string::npos);
  // Nothing that could name another resource.
  for (const char* reference : {"http:", "https:", "//", "src=", "href=", "url(", "@import"}) {
    EXPECT_EQ(html.find(reference), std::string::npos) << reference;
  }
  EXPECT_NE(html.find("<title>nelvar: dense run (density 0.5) of clock second 1700000000 or "
                      "3847483648</title>"),
            std::string::npos);

  const std::string profile = dir + "/profile";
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
  std::smatch found;
  ASSERT_TRUE(std::regex_search(
      dom.out, found, std::regex("<div id=\"lattice\"[^>]*data-state=\"50\"[^>]*>(.*?)</div>")))
      << dom.out.substr(0, 2000);
  std::string shown;
  const std::string sites = found[1].str();
  const std::regex site("<span( class=\"([AB]?)\")?></span>");
  for (auto it = std::sregex_iterator(sites.begin(), sites.end(), site);
       it != std::sregex_iterator(); ++it)
    shown += (*it)[2].length() == 0 ? ' ' : (*it)[2].str()[0];
  const ::Run run = replay(1700000000u, 0.5);
  std::string expected;
  for (const std::string& row : run.states[50]) expected += row;
  EXPECT_EQ(shown, expected);
  EXPECT_NE(dom.out.find("State 50 of 100"), std::string::npos);
  EXPECT_TRUE(std::regex_search(dom.out, std::regex("49 </span> <span>A_N \\d+</span>")));
}

#if NELVAR_HAS_GIF
std::size_t pixel(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// Composites the frames of a GIF and samples the middle of each site.
std::vector<std::string> sitesOfFrames(const std::string& path, bool& loops) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  std::vector<std::string> frames;
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) return frames;
  const ColorMapObject* map = gif->SColorMap;
  std::vector<int> canvas(static_cast<std::size_t>(gif->SWidth * gif->SHeight), 0);
  loops = false;
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& image = gif->SavedImages[k];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, k, &control);
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0")
        loops = true;
    }
    const GifImageDesc& desc = image.ImageDesc;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[pixel(x, y, desc.Width)];
        if (index == control.TransparentColor) continue;
        canvas[pixel(desc.Left + x, desc.Top + y, gif->SWidth)] = index;
      }
    }
    std::string sites;
    for (int i = 0; i < reportSize; ++i) {
      for (int j = 0; j < reportSize; ++j) {
        const int x = j * animationSite + animationSite / 2;
        const int y = animationHeader + i * animationSite + animationSite / 2;
        const GifColorType colour = map->Colors[canvas[pixel(x, y, gif->SWidth)]];
        const std::uint32_t rgb =
            (std::uint32_t{colour.Red} << 16) | (std::uint32_t{colour.Green} << 8) | colour.Blue;
        sites += rgb == 0x1f5fbf ? 'A' : rgb == 0xd2452d ? 'B' : rgb == 0xeeeeee ? ' ' : '?';
      }
    }
    frames.push_back(sites);
  }
  DGifCloseFile(gif, &error);
  return frames;
}

TEST_F(ViewProgram, TheGifHasEveryReplayedStateInThePicturesColours) {
  const std::string gif = dir + "/run.gif";
  const CommandResult made = view("-o " + shellQuoted(gif) + " " + shellQuoted(dense));
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  EXPECT_LE(readFile(gif).size(), 300u * 1024u);
  bool loops = false;
  const std::vector<std::string> frames = sitesOfFrames(gif, loops);
  EXPECT_TRUE(loops);
  const ::Run run = replay(1700000000u, 0.5);
  ASSERT_EQ(frames.size(), 101u);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    std::string expected;
    for (const std::string& row : run.states[k]) expected += row;
    EXPECT_EQ(frames[k], expected) << "state " << k;
  }
}
#else
TEST_F(ViewProgram, WithoutGiflibAGifIsRefusedUpFrontInOneLine) {
  const CommandResult made = view("-o " + shellQuoted(dir + "/run.gif") + " " + shellQuoted(dense));
  EXPECT_EQ(made.exitStatus, 2);
  EXPECT_EQ(made.err,
            "nelvar-view: this build has no GIF support (made without giflib); -o FILE.html plays "
            "the run\n");
  EXPECT_EQ(listing(), "");
}
#endif

TEST_F(ViewProgram, PlaysOnlyAGenuineRunOfOneReport) {
  const std::string edited = dir + "/edited.txt";
  std::string text = goldenText("dense");
  text = replacedOnce(replacedOnce(text, "3  A_N 27 A_E 30", "3  A_N 26 A_E 31"),
                      "4  A_N 21 A_E 26", "4  A_N 22 A_E 25");
  std::ofstream(edited) << text;
  const std::string played = animationAvailable ? "/run.gif" : "/run.html";
  const CommandResult forged = view("-o " + shellQuoted(dir + played) + " " + shellQuoted(edited));
  EXPECT_EQ(forged.exitStatus, 1);
  EXPECT_EQ(forged.err, "nelvar-view: cannot play a run that is not nelvar's: " + edited +
                            ":37: step 3: the report says A_N 26, the run of second 1700000000 "
                            "gives 27\n");
  const CommandResult two = view("-o " + shellQuoted(dir + "/run.html") + " " + shellQuoted(dense) +
                                 " " + shellQuoted(report(5, "dense")));
  EXPECT_EQ(two.exitStatus, 2);
  EXPECT_EQ(two.err, "nelvar-view: a page or a GIF plays one run; name one report\n");
  EXPECT_EQ(listing(), "dense-5.txt\nedited.txt\n");
}

}  // namespace
