// libpng as the reference reader (native only): the rows of a file exactly as
// stored (packed samples, palette indexes, 16-bit samples big-endian), with
// its header, palette and pHYs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct LibpngImage {
  std::string error;  // libpng's message when it refused the file
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  std::vector<uint8_t> palette;  // red, green, blue per entry
  bool hasPhys = false;
  uint32_t physX = 0, physY = 0;
  int physUnit = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> rows;  // height rows of rowBytes; empty for interlaced files
};

// With checkCrcs, a wrong CRC anywhere and a wrong Adler-32 refuse the file;
// without, both are ignored, as the driver ignores them.
LibpngImage ReadPngWithLibpng(const std::vector<uint8_t>& file, bool checkCrcs);

}  // namespace testing_support
