// An image as the tool holds it between the driver and Netpbm files: rows of
// samples, one or three per pixel, each from 0 to maxval, 0 always black.
#pragma once

#include <cstdint>
#include <vector>

namespace tool {

struct RasterImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 1;  // 1 grey, 3 red, green, blue
  uint32_t maxval = 255;  // 1 to 65535
  std::vector<uint16_t> samples;  // width × channels per row, top row first

  bool isBlackAndWhite() const { return channels == 1 && maxval == 1; }
  size_t rowSamples() const { return static_cast<size_t>(width) * channels; }
};

}  // namespace tool
