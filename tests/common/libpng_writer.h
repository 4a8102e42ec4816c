// libpng as a writer of test images (native only): a file of the given
// stored rows, interlaced or not, with libpng's adaptive filters, so that
// the reader meets filters and passes that no code of ours chose.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

struct LibpngPicture {
  uint32_t width = 0, height = 0;
  int bitDepth = 8, colourType = 0;
  bool interlaced = false;
  std::vector<uint8_t> rows;     // height rows as PNG stores them, each padded to a byte
  std::vector<uint8_t> palette;  // red, green, blue per entry
  std::vector<uint8_t> trns;     // the tRNS chunk's data as it is written, or none
};

// The file; empty when libpng refuses the picture.
std::vector<uint8_t> WritePngWithLibpng(const LibpngPicture& picture);

}  // namespace testing_support
