#include "view/still_picture.h"

#include <png.h>

#include <csetjmp>
#include <string_view>
#include <vector>

#include "chart/palette.h"

// Both of libpng's limits, though this version makes them equal.
// NOLINTNEXTLINE(misc-redundant-expression)
static_assert(stillPictureSide <= PNG_USER_WIDTH_MAX && stillPictureSide <= PNG_USER_HEIGHT_MAX &&
                  stillPictureSide <= PNG_UINT_31_MAX,
              "a side that libpng refuses would fail after the run");

namespace {

// Where the bytes go: the output file, or else the string.
struct Sink {
  OutputFile* out = nullptr;
  std::string* bytes = nullptr;
  std::string error;
};

void writeToOutput(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  const std::string_view chunk(reinterpret_cast<const char*>(data), length);
  if (sink->out != nullptr) {
    sink->out->write(chunk);
  } else {
    sink->bytes->append(chunk);
  }
}

void flushNothing(png_structp /*png*/) {}

// libpng reports errors through a longjmp; the message is kept for the user.
void onError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  sink->error = message;
  png_longjmp(png, 1);
}

void onWarning(png_structp /*png*/, png_const_charp /*message*/) {}

png_color colourOf(chart::Rgb rgb) { return {rgb.red, rgb.green, rgb.blue}; }

// One row of pixels: the palette's index of each site's colour, two bits a
// pixel, as PNG packs them.
void packRow(const PackedState& state, int i, int cols, int site, std::vector<png_byte>& row) {
  std::fill(row.begin(), row.end(), png_byte{0});
  const std::int64_t width = std::int64_t{cols} * site;
  for (std::int64_t x = 0; x < width; ++x) {
    const auto code = static_cast<unsigned>(codeAt(state, std::int64_t{i} * cols + x / site));
    row[static_cast<std::size_t>(x / 4)] |= static_cast<png_byte>(code << (6 - 2 * (x % 4)));
  }
}

// The encoding itself, apart from the objects a longjmp must not skip.
bool encode(png_structp png, png_infop info, const PackedState& state, int rows, int cols, int site,
            std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const auto width = static_cast<png_uint_32>(cols * site);
  const auto height = static_cast<png_uint_32>(rows * site);
  png_set_IHDR(png, info, width, height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // In the order of the state's codes: empty, A, B.
  png_color palette[3] = {colourOf(chart::colourEmpty), colourOf(chart::colourA),
                          colourOf(chart::colourB)};
  png_set_PLTE(png, info, palette, 3);
  png_write_info(png, info);
  for (int i = 0; i < rows; ++i) {
    packRow(state, i, cols, site, row);
    for (int y = 0; y < site; ++y) png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

// Encodes into the sink; false, with sink.error set, when libpng fails.
bool encodeInto(Sink& sink, const PackedState& state, int rows, int cols, int site) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<std::size_t>((std::int64_t{cols} * site + 3) / 4));
  bool written = info != nullptr;
  if (written) {
    png_set_write_fn(png, &sink, writeToOutput, flushNothing);
    written = encode(png, info, state, rows, cols, site, row);
  }
  png_destroy_write_struct(&png, &info);
  if (!written)
    sink.error = "cannot encode the PNG: " + (sink.error.empty() ? "out of memory" : sink.error);
  return written;
}

}  // namespace

bool writeStillPicture(const PackedState& state, int rows, int cols, int site, OutputFile& out,
                       std::string& error) {
  Sink sink{&out, nullptr, ""};
  const bool encoded = encodeInto(sink, state, rows, cols, site);
  if (!out.ok()) {
    error = out.error();
  } else if (!encoded) {
    error = sink.error;
  }
  return encoded && out.ok();
}

bool stillPictureBytes(const PackedState& state, int rows, int cols, int site, std::string& png,
                       std::string& error) {
  Sink sink{nullptr, &png, ""};
  const bool encoded = encodeInto(sink, state, rows, cols, site);
  if (!encoded) error = sink.error;
  return encoded;
}
