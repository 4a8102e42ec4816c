// PNG files made in tests, with zlib and CRCs from zlib: the exact file a case
// needs (odd chunks, IDAT split anywhere, a zlib stream cut short, no IEND).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

Bytes BigEndian32(uint32_t value);
// Length, type, data and the CRC of type and data.
Bytes Chunk(const std::string& type, const Bytes& data);
Bytes IhdrData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, uint8_t interlace = 0);
Bytes PhysData(uint32_t x, uint32_t y, uint8_t unit);
Bytes ZlibCompress(const Bytes& raw, int level = 6);

// Rows given as they are stored: each a filter type byte and the row.
class PngBuilder {
 public:
  PngBuilder(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType);
  PngBuilder& Ihdr(Bytes data);                       // replaces the IHDR data
  PngBuilder& Before(const std::string& type, Bytes data);  // a chunk between IHDR and IDAT
  PngBuilder& FilteredRows(Bytes raw);                // compressed with zlib
  PngBuilder& ZlibData(Bytes stream);                 // the IDAT payload as it stands
  PngBuilder& IdatSizes(std::vector<size_t> sizes);   // split; the last chunk takes the rest
  PngBuilder& After(const std::string& type, Bytes data);   // a chunk after the IDAT chunks
  PngBuilder& WithoutIend();
  Bytes Build() const;

 private:
  Bytes ihdr_;
  std::vector<std::pair<std::string, Bytes>> before_, after_;
  Bytes zlib_;
  std::vector<size_t> idatSizes_;
  bool iend_ = true;
};

// Rows with filter type 0 in front of each.
Bytes WithFilterNone(const Bytes& rows, size_t rowBytes);

// An image given as its whole rows (bitsPerPixel bits a pixel, packed as
// PNG packs them, each row padded to a byte) as Adam7 stores it: the seven
// passes one after the other, each pass row with a filter type byte in
// front, filtered with Up, None and Sub in turn (each pass from a prior row
// of zeros); passes without pixels have no rows.
Bytes Adam7Filtered(const Bytes& rows, uint32_t width, uint32_t height, uint32_t bitsPerPixel);

}  // namespace testing_support
