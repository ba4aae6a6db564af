/*
 * Runs the viewer as a separate program on reports and compares its exit status, its messages and
 * the files it leaves behind. Status 0 stands for success, 1 for a report whose replay disagrees,
 * and 2 for input or a request that it refuses before that. The tests derive edited reports from a
 * golden text, write them into the fixture's directory and pass their paths on the command line. A
 * final listing of that directory shows that a refused request left no output file. With giflib,
 * frames are decoded and compared with a replay.
 */
#include <gtest/gtest.h>
#if NELVAR_HAS_GIF
#include <gif_lib.h>
#endif

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/view_program.h"
#include "view/animation.h"
#include "view/page.h"

namespace {

// The seed search starts one thread per core the process may use beyond its
// own: counted as the threads strace sees it start, with one core and with
// three (a sanitizer's own threads are in both counts; the leak check, which
// cannot run under strace, is left out).
TEST_F(ViewProgram, CheckSearchesOnTheCoresItMayUse) {
  // Tries the same tools on a harmless command first, so that a machine where tracing is forbidden
  // skips the test and does not fail it.
  if (runCommand("strace -f -qq -o /dev/null taskset -c 0-2 true").exitStatus != 0)
    GTEST_SKIP() << "needs strace, allowed to trace, and three cores";
  const auto threadsStarted = [&](const std::string& cores) {
    const std::string trace = dir + "/trace." + cores;
    // The expansion keeps options already set and adds the colon only then: "a=1" becomes
    // "a=1:detect_leaks=0", and an unset variable gives "detect_leaks=0". SLURM_CPUS_PER_TASK is
    // removed so that the mask set by taskset is what differs between the two calls.
    const CommandResult checked = runCommand(
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
        "env -u SLURM_CPUS_PER_TASK strace -f -qq -e trace=clone,clone3 -o " +
        shellQuoted(trace) + " taskset -c " + cores + " " + NELVAR_VIEW_PROGRAM + " --check " +
        shellQuoted(dense));
    EXPECT_EQ(checked.exitStatus, 0) << checked.err;
    const std::string calls = readFile(trace);
    std::size_t count = 0;
    // Counts lines, not matches: after a hit the search resumes at that line's end. A last line
    // without an end makes the inner find return npos, from which the outer find returns npos too,
    // and the loop stops.
    for (std::size_t at = calls.find("clone"); at != std::string::npos;
         at = calls.find("clone", calls.find('\n', at)))
      ++count;
    return count;
  };
  // Only the difference is fixed: two more cores, two more threads. Threads that start whatever
  // the mask is cancel out.
  EXPECT_EQ(threadsStarted("0-2"), threadsStarted("0") + 2);
}

// nelvar ends its report with the prompt and no line end: a line end after
// it is another program's bytes, which --check must not call nelvar's.
TEST_F(ViewProgram, ALineEndAfterThePromptIsRefusedByCheckAndPicture) {
  for (const char* end : {"\n", "\r\n"}) {
    std::string text = goldenText("dense");
    // As on Windows, every line in CR LF, and one more after the prompt.
    if (std::string(end) == "\r\n") text = std::regex_replace(text, std::regex("\n"), "\r\n");
    const std::string path = dir + "/run.txt";
    // Binary mode keeps the CR LF bytes as written. The temporary stream is closed at the end of
    // the statement, so the file is complete before the viewer opens it.
    std::ofstream(path, std::ios::binary) << text << end;
    const CommandResult checked = view("--check " + shellQuoted(path));
    EXPECT_EQ(checked.exitStatus, 2) << end;
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, "nelvar-view: " + path +
                               ":167: expected the closing prompt with no line end after it, "
                               "found a line end after it\n");
    EXPECT_EQ(view("-o " + shellQuoted(dir + "/run.svg") + " " + shellQuoted(path)).exitStatus, 2);
  }
  EXPECT_EQ(listing(), "run.txt\n");
}

// Edits that keep every count and sum the reader checks: only the replay
// can tell, and the picture is not drawn from them.
TEST_F(ViewProgram, ThePictureIsDrawnOnlyFromReportsThatPassTheCheck) {
  const std::string golden = goldenText("dense");
  const std::string step3 = "\n3  A_N 27 A_E 30 A_S 4 A_O 4 B_N 4 B_E 2 B_S 30 B_O 35 TOT 108";
  const std::string step4 = "\n4  A_N 21 A_E 26 A_S 5 A_O 6 B_N 2 B_E 3 B_S 27 B_O 29 TOT 87";
  // In "moved", one A goes from N to E in step 3 and back in step 4. Row sums hold (27 + 30 = 26 +
  // 31), and so do column sums (27 + 21 = 26 + 22), hence TOT as well. In "swapped", substr(2)
  // cuts the line end and the step's digit, so the two rows trade their counts while the step
  // numbers stay in order. Both first differ from the replay at step 3's A_N.
  const struct {
    const char* name;
    std::string text;
    std::string difference;
  } cases[] = {
      {"swapped.txt",
       replacedOnce(
           replacedOnce(replacedOnce(golden, step3, "\n3  X"), step4, "\n4" + step3.substr(2)),
           "\n3  X", "\n3" + step4.substr(2)),
       ":37: step 3: the report says A_N 21, the run of second 1700000000 gives 27"},
      {"moved.txt",
       replacedOnce(replacedOnce(golden, "3  A_N 27 A_E 30", "3  A_N 26 A_E 31"),
                    "4  A_N 21 A_E 26", "4  A_N 22 A_E 25"),
       ":37: step 3: the report says A_N 26, the run of second 1700000000 gives 27"},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::ofstream(path) << c.text;
    EXPECT_EQ(view("--check " + shellQuoted(path)).exitStatus, 1) << c.name;
    // Alone, and after a genuine report: a picture of several runs is
    // refused as a whole.
    for (const std::string& inputs :
         {shellQuoted(path), shellQuoted(dense) + " " + shellQuoted(path)}) {
      const CommandResult drawn = view("-o " + shellQuoted(dir + "/run.svg") + " " + inputs);
      EXPECT_EQ(drawn.exitStatus, 1) << c.name;
      EXPECT_EQ(drawn.err, "nelvar-view: cannot draw a run that is not nelvar's: " + path +
                               c.difference + "\n");
    }
  }
  EXPECT_EQ(listing(), "moved.txt\nswapped.txt\n");
}

// The seconds are the edges of 32-bit integers: zero, the largest signed value, the one after it,
// and the largest unsigned value. Expected lines are gathered in the order of the arguments, which
// the output must keep.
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
  // The edited report comes first, so this also shows that a failed check does not end the run:
  // the genuine report after it still gets its line, which is the first line of expected.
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

#if NELVAR_HAS_GIF
// Row-major index; the casts come before the product so that it is not computed in int.
std::size_t pixel(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// Composites the frames of a GIF and samples the middle of each site.
std::vector<std::string> sitesOfFrames(const std::string& path, bool& loops) {
  // An unreadable file gives an empty vector and leaves loops untouched, so callers set it
  // beforehand and check the frame count.
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  std::vector<std::string> frames;
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) return frames;
  const ColorMapObject* map = gif->SColorMap;
  // Holds colour indices and is kept from frame to frame, because a frame may cover only part of
  // the screen or leave pixels transparent; those show what earlier frames drew.
  std::vector<int> canvas(static_cast<std::size_t>(gif->SWidth * gif->SHeight), 0);
  loops = false;
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& image = gif->SavedImages[k];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, k, &control);
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      // The identifier is 11 bytes without a terminating zero, hence the explicit length.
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
        // Half a site in from the corner avoids the edges, and the header above the lattice shifts
        // y only.
        const int x = j * animationSite + animationSite / 2;
        const int y = animationHeader + i * animationSite + animationSite / 2;
        const GifColorType colour = map->Colors[canvas[pixel(x, y, gif->SWidth)]];
        const std::uint32_t rgb =
            (std::uint32_t{colour.Red} << 16) | (std::uint32_t{colour.Green} << 8) | colour.Blue;
        // An unknown colour becomes '?', which matches no replayed site, so a wrong palette fails
        // the comparison. Empty sites are spaces, as in the replay's rows.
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
  // The state before the first step and one after each of 100 steps. It must be an assertion that
  // stops the test, since k also indexes the replay's states.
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
  // Picks a format that this build can write, so that the refusal comes from the replay and not
  // from missing GIF support.
  const std::string played = animationAvailable ? "/run.gif" : "/run.html";
  const CommandResult forged = view("-o " + shellQuoted(dir + played) + " " + shellQuoted(edited));
  EXPECT_EQ(forged.exitStatus, 1);
  EXPECT_EQ(forged.err, "nelvar-view: cannot play a run that is not nelvar's: " + edited +
                            ":37: step 3: the report says A_N 26, the run of second 1700000000 "
                            "gives 27\n");
  // Both reports are genuine here, so their number alone is the reason for the refusal, and the
  // status is 2, not 1.
  const CommandResult two = view("-o " + shellQuoted(dir + "/run.html") + " " + shellQuoted(dense) +
                                 " " + shellQuoted(report(5, "dense")));
  EXPECT_EQ(two.exitStatus, 2);
  EXPECT_EQ(two.err, "nelvar-view: a page or a GIF plays one run; name one report\n");
  EXPECT_EQ(listing(), "dense-5.txt\nedited.txt\n");
}

}  // namespace
