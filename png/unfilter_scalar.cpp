// Each byte of a row depends on the byte one pixel to its left, so a loop that
// reads that byte back from the row waits on its own store at every byte. These
// loops keep the left pixel (and for Paeth the upper left one) in registers
// instead, one chain per byte of the pixel, so that the chains of a pixel run
// side by side. The pixel sizes of PNG (1 to 4, 6 and 8 bytes; 1 also for the
// depths below 8) have a loop each; any other size takes the byte-by-byte loop.

#include "png/unfilter_scalar.h"

#include <cstring>

#include "png/unfilter.h"

namespace {

// The loops below rebuild the whole pixels from the start of the row and
// answer where they end; a row can end inside a pixel (RGB below 8 bits).

template <int kBpp>
int32_t SubPixels(const uint8_t* filtered, uint8_t* out, int32_t length) {
  uint8_t left[kBpp] = {};
  int32_t i = 0;
  for (; i + kBpp <= length; i += kBpp) {
#pragma GCC unroll 8
    for (int k = 0; k < kBpp; ++k) out[i + k] = left[k] = static_cast<uint8_t>(filtered[i + k] + left[k]);
  }
  return i;
}

// Average and Paeth hold the left and upper left bytes as 32-bit values, so
// that no step of their chains waits on widening a byte.

// The first pixel sees left and upper left 0, where the loops start.
template <int kBpp>
int32_t AveragePixels(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, int32_t length) {
  int32_t left[kBpp] = {};
  int32_t i = 0;
  for (; i + kBpp <= length; i += kBpp) {
#pragma GCC unroll 8
    for (int k = 0; k < kBpp; ++k) {
      left[k] = (filtered[i + k] + ((left[k] + prior[i + k]) >> 1)) & 0xFF;
      out[i + k] = static_cast<uint8_t>(left[k]);
    }
  }
  return i;
}

template <int kBpp>
int32_t PaethPixels(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, int32_t length) {
  int32_t left[kBpp] = {}, upperLeft[kBpp] = {};
  int32_t i = 0;
  for (; i + kBpp <= length; i += kBpp) {
#pragma GCC unroll 8
    for (int k = 0; k < kBpp; ++k) {
      const int32_t up = prior[i + k];
      left[k] = (filtered[i + k] + PaethPredictor(left[k], up, upperLeft[k])) & 0xFF;
      out[i + k] = static_cast<uint8_t>(left[k]);
      upperLeft[k] = up;
    }
  }
  return i;
}

// Paeth on single bytes has one chain only, so the time per byte is the
// length of that chain. Here everything that depends on up b and upper left c
// alone is worked out first: with d = b - c, the answer is a itself unless a
// lies strictly between b and 3c - 2b (an empty window when d is 0), and inside
// that window it is b on b's side of (3c - b) / 2 and c on the other. What
// waits on a is then a subtraction, two compares and two selects.
int32_t PaethBytes(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, int32_t length) {
  int32_t left = 0, upperLeft = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t up = prior[i], d = up - upperLeft;
    const int32_t negative = d >> 31;  // all ones when d < 0
    const int32_t size = (d ^ negative) - negative, half = size >> 1;
    // The window is [windowStart, windowStart + windowWidth): (3c - 2b, b)
    // when d > 0, (b, 3c - 2b) when d < 0.
    const int32_t windowStart = upperLeft + 1 - size - (size & ~negative);
    const uint32_t windowWidth = static_cast<uint32_t>(3 * size - (d != 0));
    // The first value of the window's upper part: c - half when d > 0,
    // c + half + 1 when d < 0.
    const int32_t split = upperLeft - (half ^ negative);
    const int32_t lowerPart = upperLeft ^ ((up ^ upperLeft) & negative);  // c when d > 0, b when d < 0
    const int32_t upperPart = up ^ upperLeft ^ lowerPart;
    const int32_t inWindow = left < split ? lowerPart : upperPart;
    const int32_t predictor = static_cast<uint32_t>(left - windowStart) < windowWidth ? inWindow : left;
    left = (filtered[i] + predictor) & 0xFF;
    out[i] = static_cast<uint8_t>(left);
    upperLeft = up;
  }
  return length;
}

template <int kBpp>
int32_t Pixels(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t length) {
  switch (filterType) {
    case kFilterSub: return SubPixels<kBpp>(filtered, out, length);
    case kFilterAverage: return AveragePixels<kBpp>(prior, filtered, out, length);
    case kFilterPaeth:
      if constexpr (kBpp == 1)
        return PaethBytes(prior, filtered, out, length);
      else
        return PaethPixels<kBpp>(prior, filtered, out, length);
    default: return 0;
  }
}

// Up has no chain from byte to byte: eight bytes at a time, added lane by lane
// in one 64-bit word (the low seven bits of each byte, then the top bit).
int32_t Up(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, int32_t length) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x, b;
    std::memcpy(&x, filtered + i, 8);
    std::memcpy(&b, prior + i, 8);
    x = ((x & kLow7) + (b & kLow7)) ^ ((x ^ b) & ~kLow7);
    std::memcpy(out + i, &x, 8);
  }
  return i;
}

}  // namespace

void UnfilterScalar(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t length,
                    int32_t bytesPerPixel) {
  int32_t done = 0;
  if (filterType == kFilterUp) {
    done = Up(prior, filtered, out, length);
  } else if (filterType != kFilterNone && filterType <= kFilterPaeth) {
    switch (bytesPerPixel) {
      case 1: done = Pixels<1>(prior, filtered, out, filterType, length); break;
      case 2: done = Pixels<2>(prior, filtered, out, filterType, length); break;
      case 3: done = Pixels<3>(prior, filtered, out, filterType, length); break;
      case 4: done = Pixels<4>(prior, filtered, out, filterType, length); break;
      case 6: done = Pixels<6>(prior, filtered, out, filterType, length); break;
      case 8: done = Pixels<8>(prior, filtered, out, filterType, length); break;
      default: break;
    }
  }
  UnfilterTail(prior, filtered, out, filterType, done, length, bytesPerPixel);
}

void UnfilterTail(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t from,
                  int32_t length, int32_t bytesPerPixel) {
  if (filterType == kFilterNone || filterType > kFilterPaeth) {
    if (filtered != out && from < length) std::memcpy(out + from, filtered + from, static_cast<size_t>(length - from));
    return;
  }
  for (int32_t i = from; i < length; ++i) {
    const bool hasLeft = i >= bytesPerPixel;
    const uint8_t a = hasLeft ? out[i - bytesPerPixel] : 0;
    const uint8_t b = prior[i];
    const uint8_t c = hasLeft ? prior[i - bytesPerPixel] : 0;
    uint8_t predictor = 0;
    switch (filterType) {
      case kFilterSub: predictor = a; break;
      case kFilterUp: predictor = b; break;
      case kFilterAverage: predictor = static_cast<uint8_t>((a + b) >> 1); break;
      default: predictor = PaethPredictor(a, b, c); break;
    }
    out[i] = static_cast<uint8_t>(filtered[i] + predictor);
  }
}
