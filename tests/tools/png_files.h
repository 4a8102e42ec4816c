// PNG files seen from the test's side: small files made here with zlib, and
// the header chunks of a file read here on their own, as independent witnesses
// of what the tool says and writes.
#pragma once

#include <cstdint>
#include <vector>

namespace tool_testing {

// Rows without their filter bytes; every row gets filter type 0.
std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType,
                             const std::vector<uint8_t>& paletteRgb, const std::vector<uint8_t>& rows);

// The same with the IDAT data as given (a damaged stream, say) and any
// interlace method in IHDR; every CRC is right.
std::vector<uint8_t> MakePngWithImageData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType,
                                          const std::vector<uint8_t>& paletteRgb, const std::vector<uint8_t>& imageData,
                                          uint8_t interlace);

struct PngHeader {
  uint32_t width = 0, height = 0;
  uint8_t bitDepth = 0, colourType = 0;
  uint32_t paletteEntries = 0;
  bool hasPhys = false;
  uint32_t physX = 0, physY = 0;
  uint8_t physUnit = 0;
  std::vector<uint8_t> palette;  // the PLTE bytes
  std::vector<uint32_t> chunkTypes;  // every chunk up to IEND, in order, as big-endian words
};

// False when the bytes are not a PNG signature followed by IHDR.
bool ReadPngHeader(const std::vector<uint8_t>& bytes, PngHeader* header);

// The IDAT data of a file, joined and inflated with zlib.
std::vector<uint8_t> InflatedImageData(const std::vector<uint8_t>& bytes);

}  // namespace tool_testing
