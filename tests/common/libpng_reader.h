// libpng as the reference reader (native only): the rows of a file through
// its row API (png_read_row, with png_set_interlace_handling for interlaced
// files), exactly as stored unless transforms are asked for (packed samples,
// palette indexes, 16-bit samples big-endian), with its header, palette,
// tRNS and pHYs. No gamma is applied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// libpng's own transforms, each set before the rows are read.
struct LibpngTransforms {
  bool stripAlpha = false;    // png_set_strip_alpha
  bool scale16 = false;       // png_set_scale_16
  bool paletteToRgb = false;  // png_set_palette_to_rgb
  bool trnsToAlpha = false;   // png_set_tRNS_to_alpha
};

struct LibpngImage {
  std::string error;  // libpng's message when it refused the file
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;  // as the file has them
  std::vector<uint8_t> palette;  // red, green, blue per entry
  bool hasTrns = false;          // libpng took a tRNS chunk
  bool hasPhys = false;
  uint32_t physX = 0, physY = 0;
  int physUnit = 0;
  // The rows as read, after the transforms: their bit depth, colour type and
  // channels, and height rows of rowBytes (each row zeroed before libpng
  // writes it, so bits beyond the last pixel are 0 where libpng leaves them).
  int rowBitDepth = 0, rowColourType = 0, channels = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> rows;
};

// With checkCrcs, a wrong CRC anywhere and a wrong Adler-32 refuse the file;
// without, both are ignored, as the driver ignores them.
LibpngImage ReadPngWithLibpng(const std::vector<uint8_t>& file, bool checkCrcs,
                              const LibpngTransforms& transforms = {});

}  // namespace testing_support
