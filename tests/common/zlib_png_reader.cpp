#include "tests/common/zlib_png_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace testing_support {

namespace {

uint32_t Load32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int Samples(uint8_t colourType) {
  switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// The textbook filter reversal, kept apart from the driver's on purpose.
bool UnfilterRows(ZlibPngImage* image, const std::vector<uint8_t>& raw) {
  const size_t stride = image->rowBytes + 1;
  if (raw.size() != stride * image->height) return false;
  const size_t bpp = std::max<size_t>(1, (size_t{image->bitDepth} * Samples(image->colourType) + 7) / 8);
  std::vector<uint8_t> prior(image->rowBytes, 0), row(image->rowBytes);
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint8_t type = raw[y * stride];
    image->filterTypes.push_back(type);
    for (size_t i = 0; i < image->rowBytes; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      int predictor = 0;
      switch (type) {
        case 0: break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: return false;
      }
      row[i] = static_cast<uint8_t>(raw[y * stride + 1 + i] + predictor);
    }
    image->rows.insert(image->rows.end(), row.begin(), row.end());
    prior = row;
  }
  return true;
}

}  // namespace

ZlibPngImage ReadPngWithZlib(const std::vector<uint8_t>& file) {
  ZlibPngImage image;
  static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
    image.error = "no PNG signature";
    return image;
  }
  std::vector<uint8_t>& zlibData = image.imageData;
  size_t at = 8;
  bool idatRunEnded = false;
  while (at < file.size()) {
    if (file.size() - at < 12) {
      image.error = "truncated chunk at " + std::to_string(at);
      return image;
    }
    const uint32_t length = Load32(&file[at]);
    if (length > 0x7FFFFFFF || file.size() - at - 12 < length) {
      image.error = "bad chunk length at " + std::to_string(at);
      return image;
    }
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const uint8_t* data = &file[at + 8];
    const uint32_t stored = Load32(data + length);
    if (stored != static_cast<uint32_t>(crc32(0, &file[at + 4], length + 4))) {
      image.error = "CRC of " + type + " is wrong";
      return image;
    }
    if (image.chunkTypes.empty() && (type != "IHDR" || length != 13)) {
      image.error = "IHDR is not first";
      return image;
    }
    if (!image.chunkTypes.empty() && image.chunkTypes.back() == "IEND") {
      image.error = "a chunk follows IEND";
      return image;
    }
    if (type == "IDAT") {
      if (idatRunEnded) {
        image.error = "IDAT chunks are not consecutive";
        return image;
      }
      if (image.idatLength == 0 && zlibData.empty()) image.idatLength = length;
      zlibData.insert(zlibData.end(), data, data + length);
    } else if (!zlibData.empty() || (!image.chunkTypes.empty() && image.chunkTypes.back() == "IDAT")) {
      idatRunEnded = true;
    }
    if (type == "IHDR") {
      image.width = Load32(data);
      image.height = Load32(data + 4);
      image.bitDepth = data[8];
      image.colourType = data[9];
      if (data[10] || data[11] || data[12]) {
        image.error = "methods other than 0";
        return image;
      }
    } else if (type == "PLTE") {
      image.palette.assign(data, data + length);
    } else if (type == "pHYs" && length == 9) {
      image.hasPhys = true;
      image.physX = Load32(data);
      image.physY = Load32(data + 4);
      image.physUnit = data[8];
    }
    image.chunkTypes.push_back(type);
    at += 12 + length;
  }
  if (image.chunkTypes.empty() || image.chunkTypes.back() != "IEND") {
    image.error = "no IEND at the end";
    return image;
  }
  image.rowBytes = (size_t{image.bitDepth} * Samples(image.colourType) * image.width + 7) / 8;
  const size_t expected = (image.rowBytes + 1) * image.height;

  std::vector<uint8_t> raw(expected + 1);
  z_stream z = {};
  inflateInit(&z);
  z.next_in = zlibData.data();
  z.avail_in = static_cast<uInt>(zlibData.size());
  z.next_out = raw.data();
  z.avail_out = static_cast<uInt>(raw.size());
  const int result = inflate(&z, Z_FINISH);
  const size_t produced = raw.size() - z.avail_out;
  const uInt leftOver = z.avail_in;
  const std::string message = z.msg ? z.msg : "";
  inflateEnd(&z);
  if (result != Z_STREAM_END) {
    image.error = "zlib: " + std::to_string(result) + " " + message;
    return image;
  }
  if (leftOver != 0) {
    image.error = "bytes after the zlib stream";
    return image;
  }
  raw.resize(produced);
  if (!UnfilterRows(&image, raw)) image.error = "the image data does not hold height rows with filter types 0 to 4";
  return image;
}

}  // namespace testing_support
