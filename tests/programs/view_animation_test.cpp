#include <gtest/gtest.h>

#include <string>

#include "support/view_program.h"
#include "view/animation.h"

#if NELVAR_HAS_GIF
#include <gif_lib.h>

namespace {

TEST_F(ViewProgram, TheGifShowsEveryStepAlikeOverALegend) {
  const std::string path = dir + "/run.gif";
  ASSERT_EQ(view("-o " + shellQuoted(path) + " " + shellQuoted(dense)).exitStatus, 0);
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 101);
  // Every state as long as the next, the first too; the last holds before the loop.
  std::vector<int> delays;
  for (int k = 0; k < gif->ImageCount; ++k) {
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, k, &control);
    delays.push_back(control.DelayTime);
  }
  for (int k = 0; k + 1 < gif->ImageCount; ++k)
    EXPECT_EQ(delays[static_cast<std::size_t>(k)], delays[1]) << k;
  EXPECT_GT(delays.back(), delays[1]);

  // The legend's swatches: each colour of a site, framed in ink, under the lattice.
  const SavedImage& first = gif->SavedImages[0];
  const auto rgbAt = [&](int x, int y) {
    const GifColorType c =
        gif->SColorMap->Colors[first.RasterBits[static_cast<std::size_t>(y * gif->SWidth + x)]];
    return (c.Red << 16) | (c.Green << 8) | c.Blue;
  };
  const int top = animationHeight - animationFooter + 4;
  for (const auto& [left, rgb] : {std::pair{4, 0x1f5fbf}, {35, 0xd2452d}, {66, 0xeeeeee}}) {
    EXPECT_EQ(rgbAt(left, top), 0x111111) << left;
    EXPECT_EQ(rgbAt(left + 4, top + 4), rgb) << left;
    // Its name beside it, in ink.
    int inked = 0;
    for (int x = left + 11; x < left + 19; ++x) {
      for (int y = top; y < top + 8; ++y) inked += rgbAt(x, y) == 0x111111;
    }
    EXPECT_GT(inked, 8) << left;
  }
  DGifCloseFile(gif, &error);
}

}  // namespace
#endif
