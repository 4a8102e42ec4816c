#include "tests/tools/reference_images.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/common/test_support.h"

#if QEL_HAVE_LIBPNG
#include <png.h>
#endif

namespace tool_testing {

// Maxval counts too, so the same picture at maxval 1 and at 255 is unequal until InReferenceForm
// has converted it.
bool operator==(const SampleImage& a, const SampleImage& b) {
  return a.width == b.width && a.height == b.height && a.channels == b.channels && a.maxval == b.maxval &&
         a.samples == b.samples;
}

namespace {

// A cursor over bytes it does not own, so the vector must outlive it. Each read skips leading
// white space and stops on the first byte after the token without consuming it; the raster start
// depends on that.
struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;

  void skipSpace() {
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\t' || bytes[at] == '\r')) ++at;
  }
  bool number(uint32_t* value) {
    skipSpace();
    // Without a digit here the value keeps what it had, which for a fresh image is zero.
    if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9') return false;
    uint64_t v = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && v < 0xFFFFFFFF) v = v * 10 + (bytes[at++] - '0');
    *value = static_cast<uint32_t>(v);
    return true;
  }
  // Gives an empty string only at the end of the data, which is how the P7 loop notices a header
  // that never closes.
  std::string word() {
    skipSpace();
    std::string text;
    while (at < bytes.size() && bytes[at] > ' ') text += static_cast<char>(bytes[at++]);
    return text;
  }
};

}  // namespace

std::optional<SampleImage> ParseToolNetpbm(const std::vector<uint8_t>& bytes) {
  Reader reader{bytes};
  SampleImage image;
  const std::string magic = reader.word();
  if (magic == "P7") {
    std::string tuple;
    // P7 keys may come in any order. A number that fails to parse is not reported here: a MAXVAL
    // left at zero is refused further down, and a wrong size by the length check.
    for (std::string key = reader.word(); key != "ENDHDR"; key = reader.word()) {
      if (key.empty()) return std::nullopt;
      if (key == "TUPLTYPE") tuple = reader.word();
      else if (key == "WIDTH") reader.number(&image.width);
      else if (key == "HEIGHT") reader.number(&image.height);
      else if (key == "DEPTH") reader.number(&image.channels);
      else if (key == "MAXVAL") reader.number(&image.maxval);
      else return std::nullopt;
    }
    // Refuses both mismatches: RGB with a depth other than 3, and depth 3 under another tuple
    // type.
    if ((tuple == "RGB") != (image.channels == 3)) return std::nullopt;
  } else if (magic == "P4" || magic == "P5" || magic == "P6") {
    if (!reader.number(&image.width) || !reader.number(&image.height)) return std::nullopt;
    image.channels = magic == "P6" ? 3 : 1;
    // P4 headers carry no maxval, so 1 stands for it; P5 and P6 overwrite it from the file.
    image.maxval = 1;
    if (magic != "P4" && !reader.number(&image.maxval)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // A maxval above 255 would mean two bytes per sample, which the sample array cannot hold.
  if (reader.at >= bytes.size() || image.maxval == 0 || image.maxval > 255) return std::nullopt;
  ++reader.at;  // the one whitespace byte before the raster
  const size_t pixels = size_t{image.width} * image.height;
  if (magic == "P4") {
    // P4 rows start on a byte boundary: width 10 gives 17 / 8 = 2 bytes. The leftmost pixel is the
    // highest bit, and a set bit means black, so it is stored as sample 0.
    const size_t rowBytes = (image.width + 7) / 8;
    if (bytes.size() - reader.at != rowBytes * image.height) return std::nullopt;
    for (size_t y = 0; y < image.height; ++y)
      for (size_t x = 0; x < image.width; ++x)
        image.samples.push_back((bytes[reader.at + y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 0 : 1);
    return image;
  }
  // The length must match exactly, so trailing bytes are refused as well as a short raster.
  if (bytes.size() - reader.at != pixels * image.channels) return std::nullopt;
  image.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(reader.at), bytes.end());
  return image;
}

SampleImage InReferenceForm(const SampleImage& image, uint32_t referenceChannels) {
  if (!(referenceChannels == 3 && image.channels == 1 && (image.maxval == 1 || image.maxval == 255))) return image;
  SampleImage rgb = image;
  rgb.channels = 3;
  rgb.maxval = 255;
  rgb.samples.clear();
  const uint8_t scale = image.maxval == 1 ? 255 : 1;
  for (uint8_t sample : image.samples) rgb.samples.insert(rgb.samples.end(), 3, static_cast<uint8_t>(sample * scale));
  return rgb;
}

// Covers the samples alone: a 2 x 1 and a 1 x 2 image with equal samples hash the same, so
// dimensions must be compared separately.
uint64_t SampleHash(const SampleImage& image) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (uint8_t sample : image.samples) hash = (hash ^ sample) * 0x100000001b3ull;
  return hash;
}

#if QEL_HAVE_LIBPNG

bool LibpngAvailable() { return true; }

std::optional<SampleImage> DecodeWithLibpng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  SampleImage image;
  std::vector<png_bytep> rows;
  // libpng reports an error by jumping back here with a non-zero value. The image and the row
  // vector are built before this point, so the jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return std::nullopt;
  }
  png_init_io(png, file);
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  // The transformations must all be requested before png_read_update_info, because the channel
  // count and row size read after it describe the converted rows.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  // Palette files are included because expanding a palette with transparency adds an alpha
  // channel.
  if (colourType & PNG_COLOR_MASK_ALPHA || colourType == PNG_COLOR_TYPE_PALETTE) png_set_strip_alpha(png);
  // Spreads samples to one per byte without scaling them, so 2-bit grey stays 0 to 3 and its
  // maxval is (1 << 2) - 1 = 3.
  if (bitDepth < 8) png_set_packing(png);
  if (bitDepth == 16) png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.channels = png_get_channels(png, info);
  image.maxval = colourType == PNG_COLOR_TYPE_PALETTE || bitDepth >= 8 ? 255 : (1u << bitDepth) - 1;
  const size_t rowBytes = png_get_rowbytes(png, info);
  image.samples.resize(rowBytes * image.height);
  rows.resize(image.height);
  // The row pointers point into the sample buffer, which must not be resized from here on.
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.samples.data() + y * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return image;
}

#else

bool LibpngAvailable() { return false; }
std::optional<SampleImage> DecodeWithLibpng(const std::string&) { return std::nullopt; }

#endif

// A file that cannot be opened gives an empty map, and a repeated name keeps its last line.
std::map<std::string, ReferenceEntry> ReadReferenceList(const std::string& path) {
  std::map<std::string, ReferenceEntry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, result;
    fields >> name >> result;
    ReferenceEntry entry;
    if (result == "ok") {
      entry.accepted = true;
      std::string hash;
      fields >> entry.width >> entry.height >> entry.channels >> entry.maxval >> hash;
      entry.hash = hash.empty() ? 0 : std::stoull(hash, nullptr, 16);
    } else {
      // Throws when the second field is missing or not a number, so a malformed line does not pass
      // as a refusal.
      entry.code = std::stoi(result);
    }
    entries[name] = entry;
  }
  return entries;
}

// The map iterates in name order, so equal entries give the same file whatever order they were
// added in.
void WriteReferenceList(const std::string& path, const std::map<std::string, ReferenceEntry>& entries) {
  std::ofstream out(path);
  out << "# NAME ok WIDTH HEIGHT CHANNELS MAXVAL FNV-1a-64 of libpng's samples, or NAME CODE of the refusal.\n"
         "# Written by tool_end_to_end_tests with QEL_WRITE_TOOL_REFERENCE=1; checked against libpng on every native run.\n";
  for (const auto& [name, entry] : entries) {
    out << name << ' ';
    if (!entry.accepted) {
      out << entry.code << '\n';
      continue;
    }
    // Sixteen hexadecimal digits, padded with zeros, and the terminating null.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, entry.hash);
    out << "ok " << entry.width << ' ' << entry.height << ' ' << entry.channels << ' ' << entry.maxval << ' ' << hash
        << '\n';
  }
}

}  // namespace tool_testing
