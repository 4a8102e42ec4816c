// Makes the benchmark corpora of interlaced and 16-bit images, which the
// Python that makes the others cannot write, with libpng at build time:
//
//   make_png_corpora KODAK_DIR GREY_DIR OUT_DIR
//
// OUT_DIR/kodak-interlaced       the Kodak photographs, Adam7
// OUT_DIR/kodak-grey-interlaced  the grey photographs of GREY_DIR, Adam7
// OUT_DIR/kodak-16               the photographs at 16 bits (each sample × 257,
//                                as pamdepth 65535 makes them)
// OUT_DIR/kodak-16-interlaced    the same, Adam7
//
// Each is written with libpng's default compression and its adaptive
// filters, as most encoders write. Files already made are kept.

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Picture {
  png_uint_32 width = 0, height = 0;
  int colourType = 0;
  std::vector<uint8_t> samples;  // 8-bit, rows top first
};

bool ReadPicture(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  const bool grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  picture->width = image.width;
  picture->height = image.height;
  picture->colourType = grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
  picture->samples.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->samples.data(), 0, nullptr) != 0;
}

// Only plain data lives across setjmp here.
bool WritePicture(const std::string& path, const Picture* picture, bool sixteen, bool interlaced) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const int channels = picture->colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
  const size_t rowSamples = size_t{picture->width} * channels;
  std::vector<uint8_t> row(rowSamples * (sixteen ? 2 : 1));
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, picture->width, picture->height, sixteen ? 16 : 8, picture->colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < picture->height; ++y) {
        const uint8_t* from = picture->samples.data() + y * rowSamples;
        if (sixteen)
          for (size_t i = 0; i < rowSamples; ++i) row[2 * i] = row[2 * i + 1] = from[i];
        else
          row.assign(from, from + rowSamples);
        png_write_row(png, row.data());
      }
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

// Every picture of source made into target, unless it is there already.
bool MakeCorpus(const std::string& source, const std::string& target, bool sixteen, bool interlaced) {
  std::filesystem::create_directories(target);
  for (const auto& entry : std::filesystem::directory_iterator(source)) {
    if (entry.path().extension() != ".png") continue;
    const std::string out = target + "/" + entry.path().filename().string();
    if (std::filesystem::exists(out)) continue;
    Picture picture;
    if (!ReadPicture(entry.path().string(), &picture) || !WritePicture(out + ".tmp", &picture, sixteen, interlaced)) {
      std::fprintf(stderr, "make_png_corpora: %s: cannot be made\n", out.c_str());
      return false;
    }
    std::filesystem::rename(out + ".tmp", out);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_png_corpora KODAK_DIR GREY_DIR OUT_DIR\n");
    return 2;
  }
  const std::string kodak = argv[1], grey = argv[2], out = argv[3];
  const bool ok = MakeCorpus(kodak, out + "/kodak-interlaced", false, true) &&
                  MakeCorpus(grey, out + "/kodak-grey-interlaced", false, true) &&
                  MakeCorpus(kodak, out + "/kodak-16", true, false) &&
                  MakeCorpus(kodak, out + "/kodak-16-interlaced", true, true);
  return ok ? 0 : 1;
}
