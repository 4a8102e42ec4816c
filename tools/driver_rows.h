// The rows of an image as the driver delivers them: packed samples of 1, 2, 4,
// 8 or 16 bits (16-bit samples big-endian, as in PNG), 1 to 4 samples a pixel,
// rows padded to a whole byte, and how the samples show the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool {

enum class Photometric { kWhiteIsZero = 0, kGrey = 1, kRgb = 2, kPalette = 3 };

const char* PhotometricWords(Photometric photometric);

struct DriverRows {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerSample = 8;
  uint32_t samplesPerPixel = 1;  // the colour samples, and alpha last where hasAlpha
  Photometric photometric = Photometric::kGrey;
  bool hasAlpha = false;
  std::vector<uint8_t> paletteRgb;  // palette: red, green, blue of every index the depth can give
  // The rows come from a palette file every entry of whose palette is grey
  // (red, green and blue alike): palette indexes, or 8-bit RGB the driver
  // made of them. pngtopnm writes such images as grey.
  bool fromGreyPalette = false;

  size_t rowBytes() const { return (size_t{bitsPerSample} * width * samplesPerPixel + 7) / 8; }
  uint32_t colourSamples() const { return samplesPerPixel - (hasAlpha ? 1 : 0); }
};

}  // namespace tool
