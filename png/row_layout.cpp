#include "png/row_layout.h"

#include <cstdlib>

int32_t SamplesPerPixelOf(uint8_t colourType) {
  switch (colourType) {
    case kColourRgb: return 3;
    case kColourGreyAlpha: return 2;
    case kColourRgbAlpha: return 4;
    default: return 1;
  }
}

bool RowBytesFor(uint32_t bitDepth, uint32_t width, uint32_t samplesPerPixel, int32_t* rowBytes) {
  // Each factor is below 2^32, so the product of the first two is exact in 64
  // bits; the third is checked before it multiplies.
  const uint64_t bitsPerRow = uint64_t{bitDepth} * width;
  if (samplesPerPixel != 0 && bitsPerRow > (UINT64_MAX - 7) / samplesPerPixel) return false;
  const uint64_t bytes = (bitsPerRow * samplesPerPixel + 7) / 8;
  if (bytes > INT32_MAX) return false;
  *rowBytes = static_cast<int32_t>(bytes);
  return true;
}

int32_t FilterBytesPerPixel(uint32_t bitDepth, int32_t samplesPerPixel) {
  return bitDepth >= 8 ? samplesPerPixel * static_cast<int32_t>(bitDepth / 8) : samplesPerPixel;
}

namespace {

// A positive decimal number of bytes from the environment, or the default.
// Read at every page, so that a host can change it between pages.
int64_t ByteSetting(const char* name, int64_t defaultValue) {
  const char* setting = std::getenv(name);
  if (!setting || *setting == 0) return defaultValue;
  char* end = nullptr;
  const long long value = std::strtoll(setting, &end, 10);
  return *end == 0 && value > 0 ? value : defaultValue;
}

}  // namespace

int64_t RowBufferLimit() { return ByteSetting("QELPNG_MAX_ROW_BYTES", int64_t{256} << 20); }

int64_t InterlaceBufferLimit() { return ByteSetting("QELPNG_MAX_INTERLACE_BYTES", int64_t{1} << 30); }
