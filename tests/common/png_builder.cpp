#include "tests/common/png_builder.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace testing_support {

Bytes BigEndian32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

// The CRC skips the four length bytes and covers type and data. With no data, as for IEND, the
// result is 12 bytes: length, type and CRC.
Bytes Chunk(const std::string& type, const Bytes& data) {
  Bytes chunk = BigEndian32(static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  Bytes tail = BigEndian32(static_cast<uint32_t>(crc));
  chunk.insert(chunk.end(), tail.begin(), tail.end());
  return chunk;
}

Bytes IhdrData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, uint8_t interlace) {
  Bytes data = BigEndian32(width);
  Bytes h = BigEndian32(height);
  data.insert(data.end(), h.begin(), h.end());
  data.insert(data.end(), {bitDepth, colourType, 0, 0, interlace});
  return data;
}

Bytes PhysData(uint32_t x, uint32_t y, uint8_t unit) {
  Bytes data = BigEndian32(x);
  Bytes yb = BigEndian32(y);
  data.insert(data.end(), yb.begin(), yb.end());
  data.push_back(unit);
  return data;
}

// compressBound gives the worst-case size for the buffer; compress2 then overwrites size with the
// length really used, and the resize cuts off the rest.
Bytes ZlibCompress(const Bytes& raw, int level) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
    throw std::runtime_error("zlib compress failed");
  out.resize(size);
  return out;
}

// The rows must be a whole number of rowBytes, which must not be 0, since full rows are copied and
// the loop advances by that step. Six bytes in rows of three become eight.
Bytes WithFilterNone(const Bytes& rows, size_t rowBytes) {
  Bytes raw;
  for (size_t at = 0; at < rows.size(); at += rowBytes) {
    raw.push_back(0);
    raw.insert(raw.end(), rows.begin() + static_cast<long>(at), rows.begin() + static_cast<long>(at + rowBytes));
  }
  return raw;
}

Bytes Adam7Filtered(const Bytes& rows, uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
  static const uint32_t kPass[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                       {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
  const size_t rowBytes = (size_t{width} * bitsPerPixel + 7) / 8;
  const size_t pixelBytes = bitsPerPixel < 8 ? 1 : bitsPerPixel / 8;
  Bytes raw;
  for (const auto& pass : kPass) {
    const uint32_t columns = width > pass[1] ? (width - pass[1] + pass[3] - 1) / pass[3] : 0;
    if (columns == 0) continue;
    const size_t passBytes = (size_t{columns} * bitsPerPixel + 7) / 8;
    uint32_t passRow = 0;
    Bytes prior(passBytes, 0);  // each pass starts from a row of zeros
    for (uint32_t y = pass[0]; y < height; y += pass[2], ++passRow) {
      Bytes line(passBytes, 0);
      for (uint32_t i = 0; i < columns; ++i) {
        const size_t from = (size_t{pass[1]} + size_t{i} * pass[3]) * bitsPerPixel, to = size_t{i} * bitsPerPixel;
        for (uint32_t bit = 0; bit < bitsPerPixel; ++bit) {
          const size_t f = from + bit, t = to + bit;
          const int value = rows[y * rowBytes + f / 8] >> (7 - f % 8) & 1;
          line[t / 8] = static_cast<uint8_t>(line[t / 8] | value << (7 - t % 8));
        }
      }
      const int filter = (passRow + 2) % 3;  // Up, None, Sub
      raw.push_back(static_cast<uint8_t>(filter));
      for (size_t i = 0; i < passBytes; ++i) {
        const uint8_t predictor = filter == 1 ? (i >= pixelBytes ? line[i - pixelBytes] : 0) : filter == 2 ? prior[i] : 0;
        raw.push_back(static_cast<uint8_t>(line[i] - predictor));
      }
      prior = line;
    }
  }
  return raw;
}

PngBuilder::PngBuilder(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType)
    : ihdr_(IhdrData(width, height, bitDepth, colourType)) {}

PngBuilder& PngBuilder::Ihdr(Bytes data) {
  ihdr_ = std::move(data);
  return *this;
}

PngBuilder& PngBuilder::Before(const std::string& type, Bytes data) {
  before_.emplace_back(type, std::move(data));
  return *this;
}

// Shares its target with ZlibData, so the later of the two calls decides the IDAT payload.
PngBuilder& PngBuilder::FilteredRows(Bytes raw) {
  zlib_ = ZlibCompress(raw);
  return *this;
}

PngBuilder& PngBuilder::ZlibData(Bytes stream) {
  zlib_ = std::move(stream);
  return *this;
}

PngBuilder& PngBuilder::IdatSizes(std::vector<size_t> sizes) {
  idatSizes_ = std::move(sizes);
  return *this;
}

PngBuilder& PngBuilder::After(const std::string& type, Bytes data) {
  after_.emplace_back(type, std::move(data));
  return *this;
}

PngBuilder& PngBuilder::WithoutIend() {
  iend_ = false;
  return *this;
}

Bytes PngBuilder::Build() const {
  Bytes file = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  auto append = [&file](const Bytes& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
  append(Chunk("IHDR", ihdr_));
  for (const auto& [type, data] : before_) append(Chunk(type, data));
  size_t at = 0;
  for (size_t size : idatSizes_) {
    // A size past the end is clamped. A stream of 10 bytes with sizes 4, 0 and 3 gives chunks of
    // 4, 0 and 3 bytes, then one of the remaining 3.
    const size_t n = std::min(size, zlib_.size() - at);
    append(Chunk("IDAT", Bytes(zlib_.begin() + static_cast<long>(at), zlib_.begin() + static_cast<long>(at + n))));
    at += n;
  }
  // With no sizes given, one IDAT is written even when the stream is empty.
  if (at < zlib_.size() || idatSizes_.empty())
    append(Chunk("IDAT", Bytes(zlib_.begin() + static_cast<long>(at), zlib_.end())));
  for (const auto& [type, data] : after_) append(Chunk(type, data));
  if (iend_) append(Chunk("IEND", {}));
  return file;
}

}  // namespace testing_support
