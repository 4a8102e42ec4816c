// An independent reader of PNG files built only on zlib, for the files the
// driver writes, on every target: every chunk's CRC checked, the chunk order
// checked, the IDAT data inflated by zlib (which checks the Adler-32), and
// the rows unfiltered. Non-interlaced files only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct ZlibPngImage {
  std::string error;  // empty when the file is sound
  uint32_t width = 0, height = 0;
  uint8_t bitDepth = 0, colourType = 0;
  std::vector<std::string> chunkTypes;  // in file order
  std::vector<uint8_t> palette;         // PLTE data as stored
  bool hasPhys = false;
  uint32_t physX = 0, physY = 0;
  uint8_t physUnit = 0;
  uint32_t idatLength = 0;              // of the first IDAT chunk
  std::vector<uint8_t> imageData;       // the data of all IDAT chunks, joined: the zlib stream
  std::vector<uint8_t> filterTypes;     // one per row
  std::vector<uint8_t> rows;            // unfiltered, without filter type bytes
  size_t rowBytes = 0;
};

ZlibPngImage ReadPngWithZlib(const std::vector<uint8_t>& file);

}  // namespace testing_support
