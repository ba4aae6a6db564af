/*
 * Turns the states of a run into a looping GIF. Both public functions hand writeFrames() a
 * callback that draws one state as a full frame of colour indices, with the label, the lattice and
 * the legend. writeFrames() replaces what did not change by the transparent index and drives an
 * Encoder through start, frames and finish. The encoder's bytes reach the OutputFile through
 * giflib's write callback, and the first failure stops the writing. Committing the output is left
 * to the caller.
 */
#include "view/animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "chart/palette.h"

namespace {

// Colour indices; the map has eight entries, as GIF maps come in powers of 2.
constexpr GifPixelType paper = 0;
constexpr GifPixelType empty = 1;
constexpr GifPixelType particleA = 2;
constexpr GifPixelType particleB = 3;
constexpr GifPixelType ink = 4;
// No drawing uses this index, so it cannot be mistaken for a real colour when writeFrames() marks
// unchanged pixels with it.
constexpr GifPixelType transparent = 7;

constexpr int frameDelay = 8;        // hundredths of a second
constexpr int lastFrameDelay = 150;  // a pause before the loop starts again

GifColorType colourOf(chart::Rgb rgb) { return {rgb.red, rgb.green, rgb.blue}; }

// giflib calls this with the OutputFile given to EGifOpen as UserData. It takes any count other
// than `length` as a failed write, hence 0 on failure.
int writeToOutput(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<OutputFile*>(gif->UserData);
  const bool written = out->write(
      std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
  return written ? length : 0;
}

// Nothing is clipped, so the square must lie wholly within the canvas.
void fillSquare(SavedImage& canvas, int left, int top, int side, GifPixelType colour) {
  const int width = canvas.ImageDesc.Width;
  for (int y = top; y < top + side; ++y) {
    for (int x = left; x < left + side; ++x)
      canvas.RasterBits[static_cast<std::size_t>(y * width + x)] = colour;
  }
}

// What the colours mean, under the lattice; the same in every frame, so
// frames after the first carry none of it.
void drawLegend(SavedImage& canvas) {
  // The footer's 16 pixels split into 4 above, 8 for swatch and text, and 4 below.
  const int top = canvas.ImageDesc.Height - animationFooter + 4;
  struct Entry {
    GifPixelType colour;
    const char* name;
  };
  int left = 4;
  for (const Entry& entry : {Entry{particleA, "A"}, Entry{particleB, "B"}, Entry{empty, "empty"}}) {
    // The smaller square over the ink one leaves an outline one pixel wide, which sets pale
    // colours off from the paper.
    fillSquare(canvas, left, top, 8, ink);
    fillSquare(canvas, left + 1, top + 1, 6, entry.colour);
    GifDrawText8x8(&canvas, left + 11, top, entry.name, ink);
    // Each entry takes 11 pixels for swatch and gap, 8 per letter and 12 to the next: the swatches
    // start at 4, 35 and 66.
    left += 11 + 8 * static_cast<int>(std::string_view(entry.name).size()) + 12;
  }
}

// One frame's pixels, row-major.
std::vector<GifPixelType> frameOf(const Run& run, std::size_t state) {
  std::vector<GifPixelType> pixels(static_cast<std::size_t>(animationWidth * animationHeight),
                                   paper);
  const LatticeRows& rows = run.states[state];
  for (int i = 0; i < reportSize; ++i) {
    for (int j = 0; j < reportSize; ++j) {
      const char glyph = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      // Any glyph other than the two particles' is drawn as empty.
      const GifPixelType site = glyph == glyphA ? particleA : glyph == glyphB ? particleB : empty;
      for (int y = 0; y < animationSite; ++y) {
        for (int x = 0; x < animationSite; ++x) {
          const bool gap = y == animationSite - 1 || x == animationSite - 1;
          // The index is pixel row times width plus pixel column. Site (1, 2) starts at row 20 + 8
          // = 28 and column 16.
          const int at =
              (animationHeader + i * animationSite + y) * animationWidth + j * animationSite + x;
          pixels[static_cast<std::size_t>(at)] = gap ? empty : site;
        }
      }
    }
  }
  // The canvas only borrows the vector's memory for giflib's drawing functions, so it must not be
  // freed through giflib, nor the vector resized while it is in use.
  SavedImage canvas{};
  canvas.ImageDesc.Width = animationWidth;
  canvas.ImageDesc.Height = animationHeight;
  canvas.RasterBits = pixels.data();
  std::string label = state == 0 ? "initial" : "step " + std::to_string(state);
  label += state == 0 ? std::string(" ") + run.kind() + " " + std::to_string(run.firstSecond())
                      : "/" + std::to_string(reportSteps);
  GifDrawText8x8(&canvas, 4, 6, label.c_str(), ink);
  drawLegend(canvas);
  return pixels;
}

// Owns the giflib handle. Calls go start(), frame() for each state, then finish(); after a failure
// the destructor closes the handle instead. Copies are forbidden because two would close the same
// handle.
class Encoder {
 public:
  Encoder(OutputFile& out, int width, int height)
      : width_(width), height_(height), gif_(EGifOpen(&out, writeToOutput, &status_)) {}
  ~Encoder() {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  bool ok() const { return gif_ != nullptr && status_ == GIF_OK; }
  std::string error() const {
    const char* text = GifErrorString(status_);
    return text != nullptr ? text : "the GIF encoder failed";
  }

  bool start() {
    if (!ok()) return false;
    // Selects GIF89a, which the loop and transparency extensions need. It has to come before the
    // screen descriptor, as the version is written with it.
    EGifSetGifVersion(gif_, true);
    const GifColorType colours[8] = {colourOf(chart::colourPaper),
                                     colourOf(chart::colourEmpty),
                                     colourOf(chart::colourA),
                                     colourOf(chart::colourB),
                                     colourOf(chart::colourInk),
                                     {0, 0, 0},
                                     {0, 0, 0},
                                     {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(8, colours);
    const bool written =
        map != nullptr && check(EGifPutScreenDesc(gif_, width_, height_, 8, paper, map));
    // giflib keeps its own copy of the map, so this one is freed whether or not the write
    // succeeded.
    GifFreeMapObject(map);
    // Loop for ever: the application extension that browsers and viewers read.
    static const char netscape[] = "NETSCAPE2.0";
    const GifByteType loop[3] = {1, 0, 0};
    return written && check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE)) &&
           check(EGifPutExtensionBlock(gif_, 11, netscape)) &&
           check(EGifPutExtensionBlock(gif_, 3, loop)) && check(EGifPutExtensionTrailer(gif_));
  }

  bool frame(std::vector<GifPixelType>& pixels, int delay, bool withTransparency) {
    GraphicsControlBlock control{};
    // Leaving each frame in place is what lets the next one's transparent pixels show it through.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = withTransparency ? transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4] = {};
    EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows, so it goes out first. With no colour
    // map of its own, the frame uses the global one.
    if (!check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension)) ||
        !check(EGifPutImageDesc(gif_, 0, 0, width_, height_, false, nullptr)))
      return false;
    for (int y = 0; y < height_; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
      if (!check(EGifPutLine(gif_, pixels.data() + row, width_))) return false;
    }
    return true;
  }

  bool finish() {
    int closing = GIF_OK;
    const bool closed = EGifCloseFile(gif_, &closing) == GIF_OK;
    // Closing releases the handle, so it is cleared to keep the destructor from closing it again.
    gif_ = nullptr;
    if (!closed) status_ = closing;
    return closed;
  }

 private:
  bool check(int result) {
    // Keeps the first error, since later ones may only follow from it. A failure without a giflib
    // code is recorded as a failed write.
    if (result != GIF_OK && status_ == GIF_OK)
      status_ = gif_->Error != 0 ? gif_->Error : E_GIF_ERR_WRITE_FAILED;
    return result == GIF_OK;
  }

  int width_ = 0;
  int height_ = 0;
  // Must stay declared before gif_: members are initialised in this order, and EGifOpen writes its
  // error here, which a later initialiser would overwrite.
  int status_ = GIF_OK;
  GifFileType* gif_ = nullptr;
};

// Writes the frames that `frameAt` gives, each after the first as its
// changes over the one before.
template <typename Frames>
bool writeFrames(std::size_t count, int width, int height, Frames frameAt, OutputFile& out,
                 std::string& error) {
  Encoder encoder(out, width, height);
  bool written = encoder.start();
  std::vector<GifPixelType> shown;
  for (std::size_t state = 0; written && state < count; ++state) {
    std::vector<GifPixelType> pixels = frameAt(state);
    const int delay = state + 1 == count ? lastFrameDelay : frameDelay;
    if (shown.empty()) {
      written = encoder.frame(pixels, delay, false);
    } else {
      std::vector<GifPixelType> changes = pixels;
      for (std::size_t k = 0; k < changes.size(); ++k) {
        // Compared with the full previous frame, not with its written changes. A pixel that was 2
        // and stays 2 becomes 7, while one that turns to 1 is written as 1.
        if (changes[k] == shown[k]) changes[k] = transparent;
      }
      written = encoder.frame(changes, delay, true);
    }
    shown = std::move(pixels);
  }
  written = written && encoder.finish();
  // The output's own error comes first, as the encoder can only tell that a write failed.
  if (!written) error = out.ok() ? "cannot encode the GIF: " + encoder.error() : out.error();
  return written;
}

// One frame of a run from its parameters: square sites of `site` pixels,
// no gaps, under the step and over the legend.
std::vector<GifPixelType> runFrameOf(const RecordedRun& run, std::size_t state,
                                     const RunAnimationShape& shape) {
  std::vector<GifPixelType> pixels(
      static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height), paper);
  const int cols = run.request.settings.cols;
  const int rows = run.request.settings.rows;
  const PackedState& codes = run.states[state];
  // Indexed by the site's code, which must be 0 to 3; code 3 is drawn as empty.
  constexpr GifPixelType colours[] = {empty, particleA, particleB, empty};
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const GifPixelType site = colours[codeAt(codes, std::int64_t{i} * cols + j)];
      for (int y = 0; y < shape.site; ++y) {
        GifPixelType* row =
            pixels.data() + static_cast<std::size_t>(animationHeader + i * shape.site + y) *
                                static_cast<std::size_t>(shape.width);
        const std::ptrdiff_t left = std::ptrdiff_t{j} * shape.site;
        // The frame may be wider than the lattice: 200 rows of 10 sites get 2 pixels a site, so 20
        // of the 224 columns are filled and the rest stays paper.
        std::fill(row + left, row + left + shape.site, site);
      }
    }
  }
  SavedImage canvas{};
  canvas.ImageDesc.Width = shape.width;
  canvas.ImageDesc.Height = shape.height;
  canvas.RasterBits = pixels.data();
  // The step comes from stateSteps rather than the frame's index, so the label stays right where
  // not every step was kept.
  const std::string label = "step " + std::to_string(run.stateSteps[state]) + "/" +
                            std::to_string(run.request.steps) +
                            (state == 0 ? ", second " + std::to_string(run.request.second) : "");
  GifDrawText8x8(&canvas, 4, 6, label.c_str(), ink);
  drawLegend(canvas);
  return pixels;
}

}  // namespace

bool writeAnimation(const Run& run, OutputFile& out, std::string& error) {
  return writeFrames(
      run.states.size(), animationWidth, animationHeight,
      [&](std::size_t state) { return frameOf(run, state); }, out, error);
}

bool writeRunAnimation(const RecordedRun& run, OutputFile& out, std::string& error) {
  // Worked out once, so every frame has the size the encoder was opened with.
  const RunAnimationShape shape =
      RunAnimationShape::of(run.request.settings.rows, run.request.settings.cols);
  return writeFrames(
      run.states.size(), shape.width, shape.height,
      [&](std::size_t state) { return runFrameOf(run, state, shape); }, out, error);
}
