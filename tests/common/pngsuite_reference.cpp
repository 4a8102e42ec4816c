#include "tests/common/pngsuite_reference.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/common/libpng_reader.h"

namespace testing_support {

namespace {

constexpr int32_t kShortRead = -4415, kNotPng = -4453, kBitDepth = -15001;

uint32_t Load32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (p[2] << 8) | p[3]; }

SuiteExpectation Refused(const std::string& name, const SuiteMode& mode, const char* stage, int32_t code) {
  SuiteExpectation e;
  e.file = name;
  e.mode = mode.name;
  e.options = mode.options;
  e.stage = stage;
  e.code = code;
  return e;
}

// Whether the chunk at `at` that the file holds whole carries its own CRC.
bool CrcMatches(const std::vector<uint8_t>& file, size_t at, uint32_t length) {
  const uLong crc = crc32(0, &file[at + 4], static_cast<uInt>(4 + length));
  return Load32(&file[at + 8 + length]) == static_cast<uint32_t>(crc);
}

// The header as the reader's rules see it: 0 when the file gets as far as its
// first IDAT chunk, else the code the page open answers. readAll: the rules
// of a host that asks to read every PNG. With the checks, a damaged IHDR
// (before its fields are judged) or PLTE is refused.
int32_t HeaderVerdict(const std::vector<uint8_t>& file, bool readAll, bool checks) {
  size_t at = 8;
  if (file.size() < at + 8) return kShortRead;
  if (std::memcmp(&file[at + 4], "IHDR", 4) != 0 || Load32(&file[at]) != 13) return kNotPng;
  if (file.size() < at + 8 + 13) return kShortRead;
  if (checks && (file.size() < at + 12 + 13 || !CrcMatches(file, at, 13)))
    return file.size() < at + 12 + 13 ? kShortRead : kNotPng;
  const uint8_t* ihdr = &file[at + 8];
  const uint32_t width = Load32(ihdr), height = Load32(ihdr + 4);
  const int depth = ihdr[8], colour = ihdr[9];
  if (width == 0) return kNotPng;
  const bool depthRead = depth == 1 || depth == 4 || depth == 8 || (readAll && (depth == 2 || depth == 16));
  if (!depthRead) return kBitDepth;
  if (width > 0x7FFFFFFF || height == 0 || height > 0x7FFFFFFF) return kNotPng;
  if (colour != 0 && colour != 2 && colour != 3 && colour != 4 && colour != 6) return kNotPng;
  if (readAll ? (colour == 3 && depth > 8) || (colour != 0 && colour != 3 && depth < 8)
              : (colour == 4 || colour == 6) && depth != 8)
    return kNotPng;
  if (ihdr[10] || ihdr[11] || ihdr[12] > (readAll ? 1 : 0)) return kNotPng;
  const int samples = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  if ((uint64_t{width} * depth * samples + 7) / 8 > 0x7FFFFFFF) return kNotPng;
  at += 8 + 13 + 4;
  bool palette = false;
  for (;;) {
    if (file.size() < at + 8) return kShortRead;
    const uint32_t length = Load32(&file[at]);
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (length > 0x7FFFFFFF) return kNotPng;
    if (type == "IDAT") return readAll && colour == 3 && !palette ? kNotPng : 0;
    if (type == "PLTE" && (length % 3 != 0 || length / 3 > 256)) return kNotPng;
    if (type == "PLTE") palette = length > 0;
    if (type == "pHYs" && length != 9) return kNotPng;
    if (file.size() < at + 12 + length) return kShortRead;
    if (checks && type == "PLTE" && !CrcMatches(file, at, length)) return kNotPng;
    at += 12 + length;
  }
}

bool IsBlackThenWhite(const std::vector<uint8_t>& p) {
  return p.size() == 6 && std::all_of(p.begin(), p.begin() + 3, [](uint8_t v) { return v == 0; }) &&
         std::all_of(p.begin() + 3, p.end(), [](uint8_t v) { return v == 255; });
}
bool IsWhiteThenBlack(const std::vector<uint8_t>& p) {
  return p.size() == 6 && std::all_of(p.begin(), p.begin() + 3, [](uint8_t v) { return v == 255; }) &&
         std::all_of(p.begin() + 3, p.end(), [](uint8_t v) { return v == 0; });
}

// libpng makes the grey of 1, 2 and 4 bits with tRNS as alpha into 8 bits,
// scaled up; the driver keeps the samples' bits, grey and alpha packed as PNG
// packs samples. The scaling is exact, so libpng's samples give the driver's.
std::vector<uint8_t> RepackedGreyAlpha(const LibpngImage& image, int depth) {
  const uint32_t top = (1u << depth) - 1, factor = 255 / top;
  const size_t rowBytes = (size_t{image.width} * 2 * depth + 7) / 8;
  std::vector<uint8_t> rows(rowBytes * image.height, 0);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* pixel = &image.rows[y * image.rowBytes + 2 * x];
      const uint32_t value = (pixel[0] / factor) << depth | (pixel[1] != 0 ? top : 0);
      const size_t bit = size_t{x} * 2 * depth;
      rows[y * rowBytes + bit / 8] |= static_cast<uint8_t>(value << (8 - 2 * depth - bit % 8));
    }
  return rows;
}

// A nonzero unit converts dots per metre to dots per inch, as a metre is 39.37 inches; adding 1967
// rounds to nearest. 2835 gives 285467 / 3937 = 72. With unit 0 the value passes through, and just
// the low 16 bits are kept either way.
int32_t Resolution(uint32_t value, int unit) {
  return static_cast<uint16_t>(unit != 0 ? (value * 100u + 1967u) / 3937u : value);
}

}  // namespace

SuiteExpectation ExpectationFromLibpng(const std::string& name, const std::vector<uint8_t>& file,
                                        const SuiteMode& mode) {
  static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (file.size() < 8) return Refused(name, mode, "document", kShortRead);
  if (std::memcmp(file.data(), kSignature, 8) != 0) return Refused(name, mode, "document", kNotPng);
  const bool readAll = (mode.options & kQelPngOptionReadAll) != 0;
  const bool checks = (mode.options & kQelPngOptionNoChecks) == 0;
  if (int32_t verdict = HeaderVerdict(file, readAll, checks)) return Refused(name, mode, "page", verdict);

  // libpng checks the CRCs and the Adler-32 when the driver does.
  const LibpngImage stored = ReadPngWithLibpng(file, checks);
  if (!stored.error.empty()) return Refused(name, mode, "read", 0);
  const std::vector<uint8_t>& p = stored.palette;
  const int colour = stored.colourType, depth = stored.bitDepth;
  const bool trnsAlpha = (mode.options & kQelPngOptionTrnsAlpha) && stored.hasTrns && colour != 4 && colour != 6;
  // A 1-bit image of a black and white palette is grey to the driver, unless
  // its tRNS is asked for as alpha.
  const bool blackWhite = colour == 3 && depth == 1 && (IsBlackThenWhite(p) || IsWhiteThenBlack(p)) && !trnsAlpha;

  SuiteExpectation e;
  e.file = name;
  e.mode = mode.name;
  e.options = mode.options;
  e.accepted = true;
  LibpngImage image = stored;
  if (!readAll) {
    const size_t stride = colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const size_t kept = colour == 4 ? 1 : colour == 6 ? 3 : 1;
    for (size_t i = 0; i < stored.rows.size(); ++i)
      if (stride == 1 || i % stride < kept) e.rows.push_back(stored.rows[i]);
    e.samples = colour == 2 || colour == 6 ? 3 : 1;
    e.bits = depth;
  } else {
    LibpngTransforms transforms;
    transforms.scale16 = (mode.options & kQelPngOptionScale16) != 0;
    transforms.paletteToRgb = colour == 3 && !blackWhite && ((mode.options & kQelPngOptionExpandPalette) || trnsAlpha);
    transforms.trnsToAlpha = trnsAlpha;
    // libpng's palette expansion makes tRNS alpha of its own accord.
    transforms.stripAlpha = ((colour == 4 || colour == 6) && !(mode.options & kQelPngOptionKeepAlpha)) ||
                            (transforms.paletteToRgb && stored.hasTrns && !trnsAlpha);
    image = ReadPngWithLibpng(file, checks, transforms);
    if (!image.error.empty()) return Refused(name, mode, "read", 0);
    e.samples = image.channels;
    e.bits = image.rowBitDepth;
    e.rows = image.rows;
    if (colour == 0 && depth < 8 && trnsAlpha) {
      e.rows = RepackedGreyAlpha(image, depth);
      e.bits = depth;
    }
    if (image.rowColourType & PNG_COLOR_MASK_ALPHA) e.extraSamples = 2;
  }
  e.rowsCount = static_cast<uint32_t>(e.rows.size());
  e.rowsCrc = static_cast<uint32_t>(crc32(0, e.rows.data(), static_cast<uInt>(e.rows.size())));

  const int rowColour = readAll ? image.rowColourType : colour;
  if (blackWhite)
    e.photometric = IsBlackThenWhite(p) ? 1 : 0;
  else if (rowColour == PNG_COLOR_TYPE_PALETTE)
    e.photometric = 3;
  else
    e.photometric = rowColour & PNG_COLOR_MASK_COLOR ? 2 : 1;
  e.width = static_cast<int32_t>(stored.width);
  e.height = static_cast<int32_t>(stored.height);
  if (!p.empty()) {
    const size_t entries = p.size() / 3;
    std::vector<uint8_t> values;
    for (size_t channel = 0; channel < 3; ++channel)
      for (size_t k = 0; k < entries; ++k) {
        const uint16_t value = static_cast<uint16_t>(p[3 * k + channel] * 257);
        values.push_back(static_cast<uint8_t>(value));
        values.push_back(static_cast<uint8_t>(value >> 8));
      }
    e.colourMapEntries = static_cast<int32_t>(entries);
    e.colourMapCrc = static_cast<uint32_t>(crc32(0, values.data(), static_cast<uInt>(values.size())));
  }
  if (stored.hasPhys) {
    const int32_t x = Resolution(stored.physX, stored.physUnit), y = Resolution(stored.physY, stored.physUnit);
    if (x != 0 && y != 0) {
      e.xResolution = x;
      e.yResolution = y;
    }
  }
  return e;
}

SuiteExpectation ExpectationFromLibpng(const std::string& name, const std::vector<uint8_t>& file, bool checks) {
  return ExpectationFromLibpng(name, file, SuiteMode{"plain", checks ? 0u : kQelPngOptionNoChecks});
}

std::vector<std::string> SuiteFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
