#include "tests/common/pngsuite_reference.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/common/libpng_reader.h"

namespace testing_support {

namespace {

constexpr int32_t kShortRead = -4415, kNotPng = -4453, kBitDepth = -15001;

uint32_t Load32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (p[2] << 8) | p[3]; }

SuiteExpectation Refused(const std::string& name, const char* stage, int32_t code) {
  SuiteExpectation e;
  e.file = name;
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
// first IDAT chunk, else the code the page open answers. With the checks, a
// damaged IHDR (before its fields are judged) or PLTE is refused.
int32_t HeaderVerdict(const std::vector<uint8_t>& file, bool checks) {
  size_t at = 8;
  if (file.size() < at + 8) return kShortRead;
  if (std::memcmp(&file[at + 4], "IHDR", 4) != 0 || Load32(&file[at]) != 13) return kNotPng;
  if (file.size() < at + 8 + 13) return kShortRead;
  if (checks && (file.size() < at + 12 + 13 || !CrcMatches(file, at, 13)))
    return file.size() < at + 12 + 13 ? kShortRead : kNotPng;
  const uint8_t* ihdr = &file[at + 8];
  const uint32_t width = Load32(ihdr);
  const int depth = ihdr[8], colour = ihdr[9];
  if (width == 0) return kNotPng;
  if (depth != 1 && depth != 4 && depth != 8) return kBitDepth;
  if (colour != 0 && colour != 2 && colour != 3 && colour != 4 && colour != 6) return kNotPng;
  if ((colour == 4 || colour == 6) && depth != 8) return kNotPng;
  if (ihdr[10] || ihdr[11] || ihdr[12]) return kNotPng;
  const int samples = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  if ((uint64_t{width} * depth * samples + 7) / 8 > 0x7FFFFFFF) return kNotPng;
  at += 8 + 13 + 4;
  for (;;) {
    if (file.size() < at + 8) return kShortRead;
    const uint32_t length = Load32(&file[at]);
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (length > 0x7FFFFFFF) return kNotPng;
    if (type == "IDAT") return 0;
    if (type == "PLTE" && (length % 3 != 0 || length / 3 > 256)) return kNotPng;
    if (type == "pHYs" && length != 9) return kNotPng;
    if (file.size() < at + 12 + length) return kShortRead;
    if (checks && type == "PLTE" && !CrcMatches(file, at, length)) return kNotPng;
    at += 12 + length;
  }
}

int32_t Resolution(uint32_t value, int unit) {
  return static_cast<uint16_t>(unit != 0 ? (value * 100u + 1967u) / 3937u : value);
}

}  // namespace

SuiteExpectation ExpectationFromLibpng(const std::string& name, const std::vector<uint8_t>& file, bool checks) {
  static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (file.size() < 8) return Refused(name, "document", kShortRead);
  if (std::memcmp(file.data(), kSignature, 8) != 0) return Refused(name, "document", kNotPng);
  if (int32_t verdict = HeaderVerdict(file, checks)) return Refused(name, "page", verdict);

  // libpng checks the CRCs and the Adler-32 when the driver does.
  const LibpngImage image = ReadPngWithLibpng(file, checks);
  if (!image.error.empty()) return Refused(name, "read", 0);

  SuiteExpectation e;
  e.file = name;
  e.accepted = true;
  const size_t stride = image.colourType == 4 ? 2 : image.colourType == 6 ? 4 : 1;
  const size_t kept = image.colourType == 4 ? 1 : image.colourType == 6 ? 3 : 1;
  for (size_t i = 0; i < image.rows.size(); ++i)
    if (stride == 1 || i % stride < kept) e.rows.push_back(image.rows[i]);
  e.rowsCount = static_cast<uint32_t>(e.rows.size());
  e.rowsCrc = static_cast<uint32_t>(crc32(0, e.rows.data(), static_cast<uInt>(e.rows.size())));

  const std::vector<uint8_t>& p = image.palette;
  const bool blackWhite = p.size() == 6 && std::all_of(p.begin(), p.begin() + 3, [](uint8_t v) { return v == 0; }) &&
                          std::all_of(p.begin() + 3, p.end(), [](uint8_t v) { return v == 255; });
  const bool whiteBlack = p.size() == 6 && std::all_of(p.begin(), p.begin() + 3, [](uint8_t v) { return v == 255; }) &&
                          std::all_of(p.begin() + 3, p.end(), [](uint8_t v) { return v == 0; });
  switch (image.colourType) {
    case 2: case 6: e.photometric = 2; break;
    case 3: e.photometric = image.bitDepth == 1 && blackWhite ? 1 : image.bitDepth == 1 && whiteBlack ? 0 : 3; break;
    default: e.photometric = 1; break;
  }
  e.samples = image.colourType == 2 || image.colourType == 6 ? 3 : 1;
  e.bits = image.bitDepth;
  e.width = static_cast<int32_t>(image.width);
  e.height = static_cast<int32_t>(image.height);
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
  if (image.hasPhys) {
    const int32_t x = Resolution(image.physX, image.physUnit), y = Resolution(image.physY, image.physUnit);
    if (x != 0 && y != 0) {
      e.xResolution = x;
      e.yResolution = y;
    }
  }
  return e;
}

std::vector<std::string> SuiteFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
