#include "png/adam7.h"

#include <cstring>

namespace {

// Whole-byte pixels: a fixed-size copy each, so that the loop is a load and
// a store per pixel.
template <int kBytes>
void ScatterBytes(const uint8_t* from, uint32_t columns, uint32_t firstColumn, uint32_t step, uint8_t* imageRow) {
  uint8_t* to = imageRow + size_t{firstColumn} * kBytes;
  const size_t stride = size_t{step} * kBytes;
  for (uint32_t i = 0; i < columns; ++i, from += kBytes, to += stride) std::memcpy(to, from, kBytes);
}

// Pixels of 1, 2 or 4 bits, leftmost in the high bits of a byte.
template <int kBits>
void ScatterBits(const uint8_t* from, uint32_t columns, uint32_t firstColumn, uint32_t step, uint8_t* imageRow) {
  constexpr uint32_t kPerByte = 8 / kBits;
  constexpr uint32_t kMask = (1u << kBits) - 1;
  for (uint32_t i = 0; i < columns; ++i) {
    const uint32_t value = from[i / kPerByte] >> (8 - kBits - (i % kPerByte) * kBits) & kMask;
    const uint32_t x = firstColumn + i * step;
    const uint32_t shift = 8 - kBits - (x % kPerByte) * kBits;
    uint8_t& byte = imageRow[x / kPerByte];
    byte = static_cast<uint8_t>((byte & ~(kMask << shift)) | value << shift);
  }
}

}  // namespace

void ScatterPassRow(int32_t pass, const uint8_t* passRow, uint32_t columns, uint32_t bitsPerPixel, uint8_t* imageRow) {
  const uint32_t first = kAdam7[pass].firstColumn, step = kAdam7[pass].columnStep;
  switch (bitsPerPixel) {
    case 1: ScatterBits<1>(passRow, columns, first, step, imageRow); break;
    case 2: ScatterBits<2>(passRow, columns, first, step, imageRow); break;
    case 4: ScatterBits<4>(passRow, columns, first, step, imageRow); break;
    case 8: ScatterBytes<1>(passRow, columns, first, step, imageRow); break;
    case 16: ScatterBytes<2>(passRow, columns, first, step, imageRow); break;
    case 24: ScatterBytes<3>(passRow, columns, first, step, imageRow); break;
    case 32: ScatterBytes<4>(passRow, columns, first, step, imageRow); break;
    case 48: ScatterBytes<6>(passRow, columns, first, step, imageRow); break;
    case 64: ScatterBytes<8>(passRow, columns, first, step, imageRow); break;
    default: break;
  }
}
