#include "tests/common/libpng_writer.h"

#include <png.h>

namespace testing_support {

namespace {

void AppendToFile(png_structp png, png_bytep data, png_size_t count) {
  auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  file->insert(file->end(), data, data + count);
}

void Flush(png_structp) {}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void OnWarning(png_structp, png_const_charp) {}

// Only plain data lives across setjmp here.
bool Encode(png_structp png, png_infop info, const LibpngPicture* picture, std::vector<uint8_t>* file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, file, AppendToFile, Flush);
  png_set_IHDR(png, info, picture->width, picture->height, picture->bitDepth, picture->colourType,
               picture->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  std::vector<png_color> palette;
  for (size_t i = 0; i + 2 < picture->palette.size(); i += 3)
    palette.push_back({picture->palette[i], picture->palette[i + 1], picture->palette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  const std::vector<uint8_t>& t = picture->trns;
  if (!t.empty()) {
    if (picture->colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, t.data(), static_cast<int>(t.size()), nullptr);
    } else {
      png_color_16 key{};
      key.gray = static_cast<png_uint_16>(t[0] << 8 | t[1]);
      if (t.size() >= 6) {
        key.red = key.gray;
        key.green = static_cast<png_uint_16>(t[2] << 8 | t[3]);
        key.blue = static_cast<png_uint_16>(t[4] << 8 | t[5]);
      }
      png_set_tRNS(png, info, nullptr, 1, &key);
    }
  }
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  const size_t rowBytes = picture->rows.size() / picture->height;
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < picture->height; ++y)
      png_write_row(png, const_cast<png_bytep>(picture->rows.data() + y * rowBytes));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> WritePngWithLibpng(const LibpngPicture& picture) {
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  png_infop info = png_create_info_struct(png);
  if (!Encode(png, info, &picture, &file)) file.clear();
  png_destroy_write_struct(&png, &info);
  return file;
}

}  // namespace testing_support
