// Netpbm samples written as PNG through the driver: the bit depth comes from
// the image's maxval (1, 4 or 8 bits; colour always 8), samples are scaled only
// when the maxval is not already 2^bits − 1, and a palette of at most 256
// colours is made on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/driver_session.h"
#include "tools/raster_image.h"

namespace tool {

struct EncodeOptions {
  bool palette = false;
  uint32_t dotsPerInch = 0;  // 0: no resolution tags
};

// What the driver is asked to write: the tag values and the packed rows.
struct PngPlan {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerSample = 0;
  uint32_t samplesPerPixel = 0;
  uint32_t photometric = 0;
  std::vector<uint16_t> colourMap;  // 3 × 2^bits values, all reds, greens, blues; palette only
  size_t rowBytes = 0;
  std::vector<uint8_t> rows;
};

// Throws Failure for an image the driver cannot write, before anything is written.
PngPlan PlanPng(const RasterImage& image, const EncodeOptions& options);

// Writes the plan to the name through the driver's stream functions (for "-",
// into the memory file of that name). Throws Failure; the caller removes what
// a failure leaves.
void WritePng(const LoadedDriver& driver, const PngPlan& plan, const EncodeOptions& options, const std::string& name);

}  // namespace tool
