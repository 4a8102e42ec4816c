// What the driver must make of each PngSuite file in each mode of reading,
// one line per file and mode, as the native run derives it from libpng and
// as the win32 run reads it from the committed table (libpng does not exist
// for mingw).
//
//   NAME MODE rows CRC32 COUNT 262=V 277=V 258=V 256=V 257=V 320=N:CRC32|- 282=V|- 283=V|- 338=V|-
//   NAME MODE refused document|page|read CODE
//
// rows: the bytes QelPngPageRead delivers (libpng's rows, in the mode's
// form), their CRC-32 and count, and the page's tags; the colour map as its
// number of entries and the CRC-32 of its 3 × N SHORT values, little-endian.
// refused: the step that fails and its code; 0 means any failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/qelpng_options.h"

namespace testing_support {

// The driver options of a mode, and what libpng is asked for to match them.
struct SuiteMode {
  const char* name;
  uint32_t options;
};

// The plain driver; every PNG with alpha dropped and samples as stored;
// with alpha kept and tRNS as alpha; palettes as RGB and 16-bit samples as 8;
// all of it, as a host that wants 8-bit colour and alpha asks.
constexpr SuiteMode kSuiteModes[] = {
    {"plain", 0},
    {"all", kQelPngOptionReadAll},
    {"alpha", kQelPngOptionReadAll | kQelPngOptionKeepAlpha | kQelPngOptionTrnsAlpha},
    {"rgb8", kQelPngOptionReadAll | kQelPngOptionScale16 | kQelPngOptionExpandPalette},
    {"rgba8", kQelPngOptionReadAll | kQelPngOptionScale16 | kQelPngOptionExpandPalette | kQelPngOptionKeepAlpha |
                  kQelPngOptionTrnsAlpha},
};

struct SuiteExpectation {
  std::string file;
  std::string mode;
  uint32_t options = 0;
  bool accepted = false;
  // Refused files.
  std::string stage;
  int32_t code = 0;
  // Accepted files.
  uint32_t rowsCrc = 0;
  uint32_t rowsCount = 0;
  int32_t photometric = 0, samples = 0, bits = 0, width = 0, height = 0;
  int32_t colourMapEntries = -1;  // -1: no tag 320
  uint32_t colourMapCrc = 0;
  int32_t xResolution = -1, yResolution = -1;  // -1: no tags 282 and 283
  int32_t extraSamples = -1;                   // -1: no tag 338
  std::vector<uint8_t> rows;  // the bytes themselves, where libpng is at hand (not in the table)
};

std::string FormatExpectation(const SuiteExpectation& expectation);
// False for a line that is not in the form above or names an unknown mode.
bool ParseExpectation(const std::string& line, SuiteExpectation* expectation);
std::vector<SuiteExpectation> ReadExpectationTable(const std::string& path);

}  // namespace testing_support
