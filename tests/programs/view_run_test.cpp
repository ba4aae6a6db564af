// Runs from their parameters: the scan's runs step for step, their GIF and
// PNG decoded and compared with the engine, and the bounds of each output.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "io/value_lists.h"
#include "model/compact_lattice.h"
#include "support/csv.h"
#include "support/view_program.h"
#include "view/animation.h"
#include "view/recorded_run.h"
#include "view/still_picture.h"

#if NELVAR_HAS_GIF
#include <gif_lib.h>
#endif
#if NELVAR_HAS_PNG
#include <png.h>
#endif

namespace {

// The seed is derived from the second, as the programs are expected to do when given --second.
// Fill, generator, start and threads keep their defaults unless the caller changes them.
RunRequest requestOf(int rows, int cols, double density, double bias, std::int64_t second,
                     std::int64_t steps, std::int64_t every) {
  RunRequest request;
  request.second = second;
  request.settings.rows = rows;
  request.settings.cols = cols;
  request.settings.density = density;
  request.settings.bias = bias;
  request.settings.seed = seedOfSecond(second);
  request.steps = steps;
  request.every = every;
  return request;
}

// The engine's sites after each step, 0 empty, 1 A, 2 B, row-major.
std::vector<std::vector<int>> engineStates(const RunRequest& request) {
  // Returns steps + 1 states, with the start at index 0, so the index is the step. The exit test
  // sits between recording and sweeping: zero steps gives just the start, and no sweep follows the
  // last state. A negative count of steps would never meet the test. The request's every is not
  // used here; callers pick the states they need.
  CompactLattice lattice(request.settings);
  std::vector<std::vector<int>> states;
  for (std::int64_t t = 0;; ++t) {
    std::vector<int>& state = states.emplace_back();
    for (int i = 0; i < lattice.rowCount(); ++i) {
      for (int j = 0; j < lattice.colCount(); ++j)
        state.push_back(!lattice.isOccupied(i, j) ? 0 : lattice.species(i, j) == speciesA ? 1 : 2);
    }
    if (t == request.steps) return states;
    lattice.sweep();
  }
}

// Adds the scan program to the viewer's fixture, so that a test can put one run through both
// programs and the library.
class RunProgram : public ViewProgram {
 protected:
  CommandResult scan(const std::string& arguments) {
    return runCommand(std::string(NELVAR_SCAN_PROGRAM) + " --quiet " + arguments);
  }
};

// The scan's --series line of each step: the run is the scan's, for nelvar's
// choices and the others alike.
TEST_F(RunProgram, TheRunIsTheScansStepForStep) {
  struct Case {
    const char* scanChoices = "";
    Fill fill = Fill::bernoulli;
    Generator generator = Generator::lcg;
    Start start;
  };
  for (const Case& c :
       {Case{"", Fill::bernoulli, Generator::lcg, Start::random},
        Case{" --fill canonical --generator counter", Fill::canonical, Generator::counter,
             Start::random},
        Case{" --start jam", Fill::bernoulli, Generator::lcg, Start::jam},
        Case{" --start jam --generator counter", Fill::bernoulli, Generator::counter, Start::jam},
        Case{" --start nucleus:25", Fill::bernoulli, Generator::lcg, Start::nucleusOf(25)}}) {
    // Unequal sides expose swapped rows and columns, and 60 is no multiple of 7, so the last state
    // has to be kept apart from the regular ones.
    RunRequest request = requestOf(17, 23, 0.3, 0.75, 1700000123, 60, 7);
    request.settings.fill = c.fill;
    request.settings.generator = c.generator;
    request.settings.start = c.start;
    std::vector<std::string> mine;
    // The callback sees each step, not only those whose state is kept. mine.size() is read before
    // the line is appended, so it numbers the steps from 0. The fields must follow the scan's
    // column order: second, density, bias, rows, columns, step, the departures by species, then
    // the net current.
    const RecordedRun run = recordRun(request, [&](const StepCounts& counts) {
      std::string line = "1700000123,0.3,0.75,17,23," + std::to_string(mine.size());
      for (const auto& species : counts.departures) {
        for (const std::int32_t count : species) line += "," + std::to_string(count);
      }
      mine.push_back(line + "," + std::to_string(counts.netCurrent()));
    });
    // The series goes to standard output, while the scan's main result is discarded so that the
    // two do not mix.
    const CommandResult scanned = scan(
        "--first-second 1700000123 --runs 1 --density 0.3 --bias 0.75 --size 17x23 "
        "--steps 60 -o /dev/null --series -" +
        std::string(c.scanChoices));
    ASSERT_EQ(scanned.exitStatus, 0) << scanned.err;
    std::vector<std::string> theirs = csvLines(scanned.out);
    // Erasing the header from an empty vector would be undefined, so the test stops here if the
    // scan printed nothing.
    ASSERT_FALSE(theirs.empty());
    theirs.erase(theirs.begin());
    EXPECT_EQ(mine, theirs) << c.scanChoices;
    // States 0, 7, ..., 56 and the last, 60.
    EXPECT_EQ(run.stateSteps.size(), 10u);
    EXPECT_EQ(run.stateSteps.back(), 60);
  }
}

// The page's first jam is the scan's tau_jam of the same sampling: on a torus
// of one block, and on one of many, where the whole torus's Phi_max stays
// under its threshold and the page charts the most ordered block instead.
TEST_F(RunProgram, TheFirstJamIsTheScans) {
  struct Case {
    int size;
    double density;
    int steps;
    bool blocks;
  };
  // With blocks of 64 by 64 sites, the first torus is a single block and the second has 4 by 4 of
  // them.
  for (const Case c : {Case{64, 0.2, 3000, false}, Case{256, 0.3, 2000, true}}) {
    // The command lines below name no bias, so the comparison relies on 0.9 being the default of
    // both programs. The interval of 50 must equal the scan's --sample-every, because a jam can be
    // noticed only at a sampled step.
    const RecordedRun run =
        recordRun(requestOf(c.size, c.size, c.density, 0.9, 1700000000, c.steps, 50));
    // The value is dereferenced below, so a run without a jam has to stop the test here.
    ASSERT_TRUE(firstJamOf(run).has_value()) << c.size;
    const std::string common = " --density " + shortestDecimal(c.density) + " --size " +
                               std::to_string(c.size) + " --steps " + std::to_string(c.steps);
    const CommandResult scanned =
        scan("--first-second 1700000000 --runs 1 --sample-every 50" + common);
    ASSERT_EQ(scanned.exitStatus, 0) << scanned.err;
    const auto rows = csvRows(scanned.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("tau_jam"), std::to_string(*firstJamOf(run))) << c.size;
    const std::string page = dir + "/jam.html";
    const CommandResult made =
        view("--second 1700000000 --every 50" + common + " -o " + shellQuoted(page));
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::string text = readFile(page);
    // The bytes c3 97 are the multiplication sign in UTF-8. Comparing with c.blocks checks both
    // ways: the wording must appear for the large torus and be absent for the small one.
    EXPECT_EQ(text.find("most ordered block, 64 \xc3\x97 64 sites") != std::string::npos, c.blocks);
    EXPECT_NE(text.find("first reaches"), std::string::npos) << c.size;
    if (c.blocks) {
      EXPECT_LT(*std::max_element(run.phiMax.begin(), run.phiMax.end()), 0.3);
    }
  }
}

#if NELVAR_HAS_GIF
TEST_F(RunProgram, TheGifShowsTheEnginesStatesInSquareSites) {
  // Wider than tall, so that the longer side decides the sites' size.
  const RunRequest request = requestOf(24, 40, 0.3, 0.9, 1700000000, 30, 5);
  const std::string path = dir + "/run.gif";
  const CommandResult made = view(
      "--second 1700000000 --density 0.3 --size 24x40 --steps 30 "
      "--every 5 -o " +
      shellQuoted(path));
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  const RunAnimationShape shape = RunAnimationShape::of(24, 40);
  // The 40 columns fill the width, 40 * 15 = 600, and the 24 rows take 24 * 15 = 360 pixels
  // between header and footer.
  EXPECT_EQ(shape.site, 15);
  EXPECT_EQ(gif->SWidth, 600);
  EXPECT_EQ(gif->SHeight, animationHeader + 24 * 15 + animationFooter);
  // States 0, 5, ..., 30: 30 / 5 + 1 = 7 frames.
  ASSERT_EQ(gif->ImageCount, 7);
  const std::vector<std::vector<int>> engine = engineStates(request);
  const GifColorType* colours = gif->SColorMap->Colors;
  const int rgbOf[3] = {0xeeeeee, 0x1f5fbf, 0xd2452d};
  // Frames after the first are changes over a transparent rest.
  std::vector<GifByteType> shown(static_cast<std::size_t>(gif->SWidth * gif->SHeight));
  // Rebuilds the screen in shown, frame by frame, then compares it with the engine. One index k
  // serves both the frame's raster and the screen, which requires each frame to span the whole
  // screen.
  for (int frame = 0; frame < gif->ImageCount; ++frame) {
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, frame, &control);
    // Only the first frame has nothing beneath it, so it must be opaque; the later ones need a
    // transparent index to leave unchanged pixels alone.
    EXPECT_EQ(control.TransparentColor != NO_TRANSPARENT_COLOR, frame > 0);
    const GifByteType* bits = gif->SavedImages[frame].RasterBits;
    std::size_t carried = 0;
    std::size_t changed = 0;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      if (bits[k] == control.TransparentColor) continue;
      ++carried;
      // Must be compared before the next line overwrites the old index, or no pixel would ever
      // count as changed.
      changed += bits[k] != shown[k];
      shown[k] = bits[k];
    }
    // A frame after the first carries the pixels that changed and no other.
    if (frame > 0) {
      // The first frame is left out because it carries all pixels, while shown starts at index 0
      // and pixels of that index would not count as changed.
      EXPECT_EQ(carried, changed) << "frame " << frame;
    }
    // The engine's list has every step and the GIF every fifth: frame 6 is compared with step 30.
    const std::vector<int>& sites = engine[static_cast<std::size_t>(frame) * 5];
    int wrong = 0;
    for (int i = 0; i < 24; ++i) {
      for (int j = 0; j < 40; ++j) {
        // Every pixel of the site, not only its centre: no gaps, no blur.
        for (int y = 0; y < 15; ++y) {
          for (int x = 0; x < 15; ++x) {
            const std::size_t pixel = static_cast<std::size_t>(animationHeader + i * 15 + y) *
                                          static_cast<std::size_t>(gif->SWidth) +
                                      static_cast<std::size_t>(j * 15 + x);
            const GifColorType c = colours[shown[pixel]];
            const int rgb = (c.Red << 16) | (c.Green << 8) | c.Blue;
            wrong +=
                rgb != rgbOf[sites[static_cast<std::size_t>(i) * 40 + static_cast<std::size_t>(j)]];
          }
        }
      }
    }
    // Mismatches are summed so that a bad frame gives one failure and not one per pixel.
    EXPECT_EQ(wrong, 0) << "frame " << frame;
  }
  DGifCloseFile(gif, &error);
}
#endif

#if NELVAR_HAS_PNG
TEST_F(RunProgram, ThePngIsTheStateAtItsStepInThreeColours) {
  struct Case {
    int rows, cols, site;
    std::int64_t at;
    const char* options;
  };
  // The first case draws a state inside a run of default length. The second gives neither --at nor
  // --site-pixels, so it expects the last step, 40, and 4 pixels a site. The third is the smallest
  // possible: one site, one pixel, before any step.
  for (const Case& c :
       {Case{21, 35, 3, 17, "--site-pixels 3 --at 17"}, Case{9, 5, 4, 40, "--steps 40"},
        Case{1, 1, 1, 0, "--site-pixels 1 --at 0"}}) {
    const std::string size = std::to_string(c.rows) + "x" + std::to_string(c.cols);
    const std::string path = dir + "/state.png";
    const CommandResult made = view("--second 1700000456 --density 0.4 --bias 0.75 --size " + size +
                                    " " + c.options + " -o " + shellQuoted(path));
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    // Set between the two libpng calls: it asks for conversion to three bytes a pixel, whatever
    // the file stores, and PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGB;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(c.cols * c.site)) << size;
    EXPECT_EQ(image.height, static_cast<png_uint_32>(c.rows * c.site)) << size;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // The engine's run is made to end at the drawn step, so the wanted state is the last in the
    // list.
    const std::vector<int> sites = engineStates(
        requestOf(c.rows, c.cols, 0.4, 0.75, 1700000456, c.at, 1))[static_cast<std::size_t>(c.at)];
    const int rgbOf[3] = {0xeeeeee, 0x1f5fbf, 0xd2452d};
    int wrong = 0;
    for (png_uint_32 y = 0; y < image.height; ++y) {
      for (png_uint_32 x = 0; x < image.width; ++x) {
        const png_byte* p = &pixels[(std::size_t{y} * image.width + x) * 3];
        const auto site = static_cast<png_uint_32>(c.site);
        // Integer division takes a pixel back to its site: with 3 pixels a site, x = 104 falls in
        // column 34, the last of 35.
        const int code = sites[(y / site) * static_cast<png_uint_32>(c.cols) + x / site];
        wrong += ((p[0] << 16) | (p[1] << 8) | p[2]) != rgbOf[code];
      }
    }
    EXPECT_EQ(wrong, 0) << size;
  }
}
#endif

// Requests whose output would pass its bound are refused before any step,
// in one line that says what fits; the others that cannot be met likewise.
// A torus large enough for bands of rows, stepped on one thread and on nine
// (with the counter generator, several steps at a hand-off).
TEST_F(RunProgram, ThreadCountsGiveTheSamePng) {
  for (const std::string generator : {"lcg", "counter"}) {
    std::string bytes[2];
    for (const int threads : {1, 9}) {
      const std::string path = dir + "/threads-" + std::to_string(threads) + ".png";
      // Only --threads differs between the two calls for a generator, so any difference in the
      // files comes from how the work is divided.
      const CommandResult made =
          view("--second 1700000456 --size 600x513 --steps 6 --site-pixels 1 --generator " +
               generator + " --threads " + std::to_string(threads) + " -o " + shellQuoted(path));
      ASSERT_EQ(made.exitStatus, 0) << made.err;
      bytes[threads == 1 ? 0 : 1] = readFile(path);
    }
    // Without this, two files read as empty would compare equal and the test would pass.
    EXPECT_FALSE(bytes[0].empty());
    // Compared inside EXPECT_TRUE so that a failure does not print the binary contents of both
    // files.
    EXPECT_TRUE(bytes[0] == bytes[1]) << generator;
  }
}

// A recording in bands with the counter generator, whose steps at a hand-off
// (4 here) end between the states kept (every 3rd): the same states, counts
// and steps seen as on one thread.
TEST_F(RunProgram, ARecordingInBandsIsTheRunOnOneThread) {
  // The states kept are 0, 3, 6, 9, 12 and the last, 14. With hand-offs of 4 steps, states 3, 6
  // and 9 fall inside one, so a recording that looked only at their ends would miss them.
  RunRequest request = requestOf(512, 512, 0.3, 0.75, 1700000789, 14, 3);
  request.settings.generator = Generator::counter;
  std::vector<StepCounts> seen[2];
  RecordedRun runs[2];
  for (const int threads : {1, 4}) {
    request.threads = threads;
    std::vector<StepCounts>& mine = seen[threads == 1 ? 0 : 1];
    runs[threads == 1 ? 0 : 1] =
        recordRun(request, [&](const StepCounts& counts) { mine.push_back(counts); });
  }
  EXPECT_EQ(runs[0].stateSteps, runs[1].stateSteps);
  EXPECT_TRUE(runs[0].states == runs[1].states);
  EXPECT_EQ(runs[0].currents, runs[1].currents);
  EXPECT_EQ(runs[0].moves, runs[1].moves);
  // One callback per step, and proof that the comparison below is not between two empty lists.
  ASSERT_EQ(seen[0].size(), 14u);
  EXPECT_TRUE(seen[0] == seen[1]);
}

TEST_F(RunProgram, RefusesWhatItCannotWriteInOneLine) {
  const std::string page = " -o " + shellQuoted(dir + "/run.html");
  struct Case {
    std::string arguments;
    std::string says;
  };
  // Each case pairs arguments with a part of the message that names the way out or the reason. For
  // 64x262144, 4 pixels a site would make a side of 1048576, past the limit of 1000000, while 3
  // make 786432. For 16777216x1 even one pixel a site is too wide, so a smaller --size is advised.
  // 8193x2048 is 16779264 sites, just over 16777216. A decimal comma, as in 0,3, reads as a list
  // of two values.
  const std::vector<Case> cases = {
      {"--second 1 --size 512 --steps 2000 --every 1" + page, "--every 4 or more fits"},
      {"--second 1 --size 4096 --steps 100" + page, "--every 15 or more fits"},
      {"--second 1 --size 256 --steps 2000 --every 1 -o x.gif", "--every 3 or more fits"},
      {"--second 1 --size 4096 --site-pixels 8 -o x.png", "--site-pixels 4 fits"},
      {"--second 1 --size 64x262144 --steps 300 -o x.png", "1000000 a side: --site-pixels 3 fits"},
      {"--second 1 --size 16777216x1 -o x.png", "1000000 a side; name a smaller --size"},
      {"--second 1 --every 5 -o x.png", "a PNG shows one (--at)"},
      {"--second 1 --at 5" + page, "--at draws one state as a PNG"},
      {"--second 1 --steps 10 --at 11 -o x.png", "past the run's last step, 10"},
      {"--second 1 --density 0.2,0.3" + page, "a run takes one value, not the list '0.2,0.3'"},
      {"--second 1 --density 0,3" + page, "a run takes one value, not the list '0,3'"},
      {"--second 1 --density 0:1:1e405" + page, "step past the largest number"},
      {"--second 1 --size 8193x2048" + page, "more than 16777216 sites"},
      {"--second 1 --steps 10 --measure 5" + page, "give either --steps or --warmup"},
      {"--second 1 --fill even" + page, "not one of bernoulli, canonical"},
      {"--density 0.2" + page, "give --second S"},
      {"--generator counter " + shellQuoted(dense), "--generator belongs to a run from its"},
      {"--second 1 " + shellQuoted(dense) + page, "takes no report"},
      {"--second 1 -o x.svg", "-o FILE.html, -o FILE.gif or -o FILE.png"},
      {"-o x.png " + shellQuoted(dense), "one state of a run from --second"},
  };
  for (const Case& c : cases) {
    const CommandResult result = view(c.arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.arguments;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.arguments << ": " << result.err;
    // The first line end must also be the last character, so the message is exactly one line. For
    // an empty message both sides are npos and agree; the check before this one is what fails
    // then.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
  EXPECT_EQ(listing(), "");
  // What the message says fits, fits.
  const CommandResult fitted = view("--second 1 --size 512 --steps 2000 --every 4" + page);
  EXPECT_EQ(fitted.exitStatus, 0) << fitted.err;
}

}  // namespace
