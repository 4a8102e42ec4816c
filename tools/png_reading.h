// PNG images read through the driver: what a page's tags say, and its rows
// turned into samples that show the same picture (white-is-zero inverted,
// palette indexes expanded through the colour map).
#pragma once

#include <cstdint>
#include <string>

#include "tools/driver_session.h"
#include "tools/raster_image.h"

namespace tool {

enum class Photometric { kWhiteIsZero = 0, kGrey = 1, kRgb = 2, kPalette = 3 };

struct PageDescription {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerSample = 0;
  uint32_t samplesPerPixel = 0;
  Photometric photometric = Photometric::kGrey;
  uint32_t colourMapEntries = 0;  // 0 without a colour map
  bool hasResolution = false;
  uint32_t xResolution = 0;  // pixels per inch, as the driver gives them
  uint32_t yResolution = 0;
  int64_t fileSize = -1;  // -1 when the stream functions give none
};

const char* PhotometricWords(Photometric photometric);

// For "-": reads all of standard input into the memory file of that name,
// once, so that the driver reads it through the memory stream functions.
void PrepareSource(const std::string& name);

// Opens the image named (a path, "-" for standard input already put into
// memory, or any name of the driver's stream functions, relative to baseUrl
// when one is given). Throws Failure.
PageDescription DescribePng(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl = "");
RasterImage DecodePng(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl = "");

}  // namespace tool
