// An image as the tool holds it between Netpbm files and the driver: rows of
// samples, grey or red, green and blue, with an alpha sample last where the
// image has one, each from 0 to maxval, 0 always black (and transparent).
#pragma once

#include <cstdint>
#include <vector>

namespace tool {

struct RasterImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 1;  // 1 grey, 3 red, green, blue; one more with alpha
  uint32_t maxval = 255;  // 1 to 65535
  bool hasAlpha = false;  // the last sample of each pixel is alpha
  std::vector<uint16_t> samples;  // width × channels per row, top row first

  uint32_t colourChannels() const { return channels - (hasAlpha ? 1 : 0); }
  bool isBlackAndWhite() const { return channels == 1 && maxval == 1; }
  size_t rowSamples() const { return static_cast<size_t>(width) * channels; }
};

}  // namespace tool
