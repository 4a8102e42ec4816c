#include "tests/common/libpng_reader.h"

#include <png.h>

#include <cstring>

namespace testing_support {

namespace {

struct Source {
  const std::vector<uint8_t>* file;
  size_t at;
  LibpngImage* image;
  const LibpngTransforms* transforms;
};

void ReadFromMemory(png_structp png, png_bytep to, png_size_t count) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (source->file->size() - source->at < count) png_error(png, "read past the end of the file");
  std::memcpy(to, source->file->data() + source->at, count);
  source->at += count;
}

void OnError(png_structp png, png_const_charp message) {
  auto* source = static_cast<Source*>(png_get_error_ptr(png));
  source->image->error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Only plain data lives across setjmp here: everything is reached through
// pointers made before it.
void Decode(png_structp png, png_infop info, Source* source) {
  LibpngImage* image = source->image;
  const LibpngTransforms& transforms = *source->transforms;
  if (setjmp(png_jmpbuf(png))) return;
  png_set_read_fn(png, source, ReadFromMemory);
  png_read_info(png, info);
  png_uint_32 width, height;
  int depth, colour, interlace;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  image->width = width;
  image->height = height;
  image->bitDepth = depth;
  image->colourType = colour;
  image->interlace = interlace;
  png_colorp palette;
  int entries;
  if (png_get_PLTE(png, info, &palette, &entries) == PNG_INFO_PLTE)
    for (int i = 0; i < entries; ++i) image->palette.insert(image->palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
  image->hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_uint_32 x, y;
  int unit;
  if (png_get_pHYs(png, info, &x, &y, &unit) == PNG_INFO_pHYs) {
    image->hasPhys = true;
    image->physX = x;
    image->physY = y;
    image->physUnit = unit;
  }
  if (transforms.stripAlpha) png_set_strip_alpha(png);
  if (transforms.scale16) png_set_scale_16(png);
  if (transforms.paletteToRgb) png_set_palette_to_rgb(png);
  if (transforms.trnsToAlpha) png_set_tRNS_to_alpha(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image->rowBitDepth = png_get_bit_depth(png, info);
  image->rowColourType = png_get_color_type(png, info);
  image->channels = png_get_channels(png, info);
  image->rowBytes = png_get_rowbytes(png, info);
  image->rows.assign(image->rowBytes * height, 0);
  // Each pass puts its pixels into the rows that hold the earlier passes'.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 row = 0; row < height; ++row) png_read_row(png, image->rows.data() + row * image->rowBytes, nullptr);
  png_read_end(png, nullptr);
}

}  // namespace

LibpngImage ReadPngWithLibpng(const std::vector<uint8_t>& file, bool checkCrcs, const LibpngTransforms& transforms) {
  LibpngImage image;
  Source source{&file, 0, &image, &transforms};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning);
  png_infop info = png_create_info_struct(png);
  if (checkCrcs) {
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_OFF);
  } else {
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  }
  png_set_benign_errors(png, checkCrcs ? 0 : 1);  // strict: what libpng would only warn about refuses the file
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  Decode(png, info, &source);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!image.error.empty()) image.rows.clear();
  return image;
}

}  // namespace testing_support
