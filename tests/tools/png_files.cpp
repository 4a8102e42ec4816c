#include "tests/tools/png_files.h"

#include <zlib.h>

#include <cstring>

namespace tool_testing {

namespace {

// PNG numbers are stored high byte first. The bytes are widened to unsigned 32 bits before the
// shift, since a promoted int shifted by 24 could run into its sign bit.
uint32_t Load32(const uint8_t* at) { return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3]; }

// Appends the high byte first: 300 becomes 00 00 01 2C.
void Store32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Store32(out, static_cast<uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so the place where the type
  // starts is kept for it.
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Store32(out, static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(data.size() + 4))));
}

// Calls visit with the type, data and length of each chunk, IEND included. The result is false for
// a wrong signature or a length that runs past the end, and by then the visitor may have seen
// earlier chunks. The data pointer reaches into bytes and must not outlive it.
template <typename Visit>
bool WalkChunks(const std::vector<uint8_t>& bytes, Visit visit) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  size_t at = 8;
  // A chunk takes at least 12 bytes: length, type and checksum, four each.
  while (at + 12 <= bytes.size()) {
    const uint32_t length = Load32(&bytes[at]);
    // The loop condition keeps the subtraction from going below zero, whereas adding a huge length
    // to the position could wrap where size_t has 32 bits.
    if (length > bytes.size() - at - 12) return false;
    const uint32_t type = Load32(&bytes[at + 4]);
    visit(type, &bytes[at + 8], length);
    if (type == 0x49454E44) break;  // IEND
    at += 12 + size_t{length};
  }
  return true;
}

}  // namespace

std::vector<uint8_t> MakePngWithImageData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType,
                                          const std::vector<uint8_t>& paletteRgb, const std::vector<uint8_t>& imageData,
                                          uint8_t interlace) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Store32(header, width);
  Store32(header, height);
  header.insert(header.end(), {bitDepth, colourType, 0, 0, interlace});
  AppendChunk(file, "IHDR", header);
  if (!paletteRgb.empty()) AppendChunk(file, "PLTE", paletteRgb);
  AppendChunk(file, "IDAT", imageData);
  AppendChunk(file, "IEND", {});
  return file;
}

std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType,
                             const std::vector<uint8_t>& paletteRgb, const std::vector<uint8_t>& rows) {
  const size_t rowBytes = rows.size() / height;
  std::vector<uint8_t> filtered;
  for (uint32_t y = 0; y < height; ++y) {
    filtered.push_back(0);
    filtered.insert(filtered.end(), rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                    rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
  }
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  std::vector<uint8_t> compressed(size);
  compress(compressed.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()));
  compressed.resize(size);
  return MakePngWithImageData(width, height, bitDepth, colourType, paletteRgb, compressed, 0);
}

// Pass a fresh header, because chunk types are appended to what it already holds.
bool ReadPngHeader(const std::vector<uint8_t>& bytes, PngHeader* header) {
  bool sawHeader = false;
  bool walked = WalkChunks(bytes, [&](uint32_t type, const uint8_t* data, uint32_t length) {
    header->chunkTypes.push_back(type);
    // The length test ensures that the fixed offsets read below lie inside the chunk.
    if (type == 0x49484452 && length == 13) {  // IHDR
      header->width = Load32(data);
      header->height = Load32(data + 4);
      header->bitDepth = data[8];
      header->colourType = data[9];
      sawHeader = true;
    } else if (type == 0x504C5445) {  // PLTE
      header->paletteEntries = length / 3;
      header->palette.assign(data, data + length);
    } else if (type == 0x70485973 && length == 9) {  // pHYs
      header->hasPhys = true;
      header->physX = Load32(data);
      header->physY = Load32(data + 4);
      header->physUnit = data[8];
    }
  });
  // The order matters: once an IHDR has been seen the list is not empty, so front() may be called.
  return walked && sawHeader && header->chunkTypes.front() == 0x49484452;
}

std::vector<uint8_t> InflatedImageData(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> compressed;
  WalkChunks(bytes, [&](uint32_t type, const uint8_t* data, uint32_t length) {
    // The IDAT chunks are slices of a single zlib stream and have to be joined before inflating.
    if (type == 0x49444154) compressed.insert(compressed.end(), data, data + length);  // IDAT
  });
  std::vector<uint8_t> out(1 << 16);
  z_stream stream = {};
  inflateInit(&stream);
  stream.next_in = compressed.data();
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::vector<uint8_t> result;
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_NO_FLUSH);
    // Only the part of the buffer filled in this pass is added. The loop ends when inflate reports
    // something other than Z_OK, such as the end of the stream.
    result.insert(result.end(), out.data(), stream.next_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  return result;
}

}  // namespace tool_testing
