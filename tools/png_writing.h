// Netpbm samples written as PNG through the driver: the bit depth comes from
// the image's maxval (1, 2, 4, 8 or 16 bits; colour and alpha at 8 or 16),
// samples are scaled only when the maxval is not already 2^bits − 1, alpha is
// written as PNG's grey or RGB with alpha, and a palette of at most 256
// colours is made on request. The writer is asked for its filters and level
// and for images with alpha (tags 65000 to 65002); under --strict for
// nothing, so that the plain writer writes the depths it has always written
// (1, 4 and 8 bits, colour at 8) and refuses the rest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/qelpng_options.h"
#include "tools/driver_session.h"
#include "tools/raster_image.h"

namespace tool {

struct EncodeOptions {
  bool palette = false;
  uint32_t dotsPerInch = 0;  // 0: no resolution tags
  bool strict = false;       // the plain writer: no option tags at all
  int32_t level = 6;         // tag 65002, 0 to 9, unless strict
  int32_t filter = kQelPngFilterAdaptive;  // tag 65001, unless strict
};

// What the driver is asked to write: the tag values and the packed rows.
struct PngPlan {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerSample = 0;
  uint32_t samplesPerPixel = 0;
  uint32_t photometric = 0;
  bool alpha = false;  // the last of samplesPerPixel is alpha (tag 338)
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
