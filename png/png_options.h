// What a page was asked for beyond the plain reader and writer, as the
// driver found it in the document's option tags when the page was opened.
// kPlainOptions is the plain driver, with its integrity checks on.
#pragma once

#include <cstdint>

struct PngOptions {
  // Reading.
  uint8_t skipChecks;     // chunk CRCs and the zlib Adler-32 are not compared
  uint8_t readAll;        // interlaced images, bit depths 2 and 16
  uint8_t scale16;        // 16-bit samples delivered as 8 bits
  uint8_t keepAlpha;      // alpha samples delivered
  uint8_t trnsAlpha;      // tRNS becomes an alpha sample
  uint8_t expandPalette;  // palette images delivered as RGB
  // Writing.
  uint8_t writeWide;      // alpha, 16-bit and 2-bit images are written
  int8_t filter;          // -1: the plain writer's filter None; 0 to 4 that filter type; 5 (kAdaptiveFilter) chosen per row
  int8_t level;           // -1: the plain writer's level; 0 to 9
};

constexpr int8_t kPlainWriterChoice = -1;
constexpr int8_t kAdaptiveFilter = 5;  // filter: the writer chooses one for each row

// The options of a page that was asked for nothing.
constexpr PngOptions kPlainOptions = {0, 0, 0, 0, 0, 0, 0, kPlainWriterChoice, kPlainWriterChoice};
