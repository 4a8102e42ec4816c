#include "png/header_chunks.h"

#include "png/byte_order.h"
#include "png/chunk_types.h"
#include "png/chunk_writer.h"
#include "png/row_layout.h"
#include "support/error_codes.h"
#include "support/tag_numbers.h"

namespace {

bool IsPngBitDepth(int32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// The combinations PNG allows among those the writer can form: grey at every
// depth, RGB and the alpha types at 8 and 16, palette up to 8.
bool PngAllows(uint8_t colourType, int32_t bits) {
  if (!IsPngBitDepth(bits)) return false;
  if (colourType == kColourRgb || colourType == kColourGreyAlpha || colourType == kColourRgbAlpha) return bits >= 8;
  if (colourType == kColourPalette) return bits <= 8;
  return true;
}

// Tag 338 of an image with one sample beyond its colour: exactly one value,
// 2 (unassociated alpha), the only kind of extra sample PNG holds.
bool HoldsOneAlpha(TagSet tags) {
  Tag tag = TagSetFind(tags, kTagExtraSamples);
  int32_t values[2];
  return tag && TagGetData(tag, 0, kTagLong, 1, values) == 0 && values[0] == kExtraSampleUnassociatedAlpha &&
         TagGetData(tag, 1, kTagLong, 1, values + 1) != 0;
}

// The colour type of the tags, or false for a combination the writer
// refuses. The plain writer takes 1 and 3 samples; alpha, as a second or
// fourth sample, only with the option that asks for wide images.
bool ChooseColourType(const PngPage* page, int32_t samples, int32_t photometric, uint8_t* colourType) {
  switch (samples) {
    case 1: *colourType = photometric == 3 ? kColourPalette : kColourGrey; return true;  // grey as given, 0 black
    case 3: *colourType = kColourRgb; return true;
    case 2:
      *colourType = kColourGreyAlpha;
      return page->options.writeWide && photometric != 3 && HoldsOneAlpha(page->tags);
    case 4:
      *colourType = kColourRgbAlpha;
      return page->options.writeWide && HoldsOneAlpha(page->tags);
    default: return false;
  }
}

int32_t OptionalValue(TagSet tags, int32_t number, int32_t absent, int32_t* value) {
  Tag tag = TagSetFind(tags, number);
  if (!tag) {
    *value = absent;
    return 0;
  }
  return TagGetValue(tag, value);
}

void PutBigEndian32(uint8_t* to, uint32_t value) {
  SwapBytes32(&value);
  for (int i = 0; i < 4; ++i) to[i] = reinterpret_cast<const uint8_t*>(&value)[i];
}

// Dots per inch to dots per metre, rounded down at each step. RATIONAL values
// are unsigned; a denominator of 0 counts as 72.
bool ReadResolution(Tag tag, uint32_t* perMetre) {
  uint32_t rational[2];
  if (!tag || TagGetData(tag, 0, kTagRational, 1, rational) != 0) return false;
  const uint32_t denominator = rational[1] != 0 ? rational[1] : 72u;
  *perMetre = rational[0] / denominator * 3937u / 100u;
  return true;
}

}  // namespace

int32_t WriteIhdr(PngDocument* doc, PngPage* page) {
  int32_t width, height, bits, samples, photometric;
  int32_t status;
  if ((status = TagGetValue(page->widthTag, &width)) != 0) return status;
  if ((status = TagGetValue(page->lengthTag, &height)) != 0) return status;
  if ((status = TagGetValue(page->bitsTag, &bits)) != 0) return status;
  if ((status = OptionalValue(page->tags, kTagSamplesPerPixel, 1, &samples)) != 0) return status;
  if ((status = OptionalValue(page->tags, kTagPhotometric, 0, &photometric)) != 0) return status;
  doc->width = static_cast<uint32_t>(width);
  doc->height = static_cast<uint32_t>(height);
  doc->bitDepth = static_cast<uint8_t>(bits);
  page->samplesPerPixel = samples;

  uint8_t colourType;
  if (!ChooseColourType(page, samples, photometric, &colourType)) return kQelNotPng;
  doc->colourType = colourType;
  // Nothing that PNG readers refuse is written: widths and heights of 1 to
  // 2^31 - 1, the allowed depths for the colour type, and a row length that
  // fits. The full tag value is checked, not only the byte IHDR keeps.
  int32_t rowBytes;
  if (width <= 0 || height <= 0 || !PngAllows(colourType, bits) ||
      !RowBytesFor(static_cast<uint32_t>(bits), static_cast<uint32_t>(width), static_cast<uint32_t>(samples), &rowBytes))
    return kQelNotPng;
  if (rowBytes > RowBufferLimit()) return kQelNoMemory;  // refused before the row buffers are made

  uint8_t data[kIhdrLength] = {};
  PutBigEndian32(data, doc->width);
  PutBigEndian32(data + 4, doc->height);
  data[8] = doc->bitDepth;
  data[9] = colourType;
  return WriteChunk(page, kChunkIhdr, data, sizeof data);
}

int32_t WritePlte(PngDocument* doc, PngPage* page) {
  int32_t bits, photometric, status;
  if ((status = TagGetValue(page->bitsTag, &bits)) != 0) return status;
  if ((status = TagGetValue(page->photometricTag, &photometric)) != 0) return status;
  // An RGB image whose photometric tag says palette gets no PLTE: at 16 bits
  // its 65536 entries would make a file that readers refuse.
  if (photometric != 3 || doc->colourType != kColourPalette) return 0;

  const uint32_t entries = 1u << bits;  // bits is 1 to 8 here: WriteIhdr refused the rest
  uint8_t rgb[3 * 256];
  for (uint32_t i = 0; i < entries; ++i) {
    for (uint32_t channel = 0; channel < 3; ++channel) {
      uint16_t value;
      status = TagGetData(page->colourMapTag, static_cast<int32_t>(channel * entries + i), kTagShort, 1, &value);
      if (status != 0) return status;
      rgb[3 * i + channel] = static_cast<uint8_t>(value >> 8);
    }
  }
  return WriteChunk(page, kChunkPlte, rgb, static_cast<uint16_t>(3 * entries));
}

int32_t WritePhys(PngDocument*, PngPage* page) {
  uint32_t x, y;
  if (!ReadResolution(page->xResolutionTag, &x) || !ReadResolution(page->yResolutionTag, &y)) return 0;
  uint8_t data[kPhysLength];
  PutBigEndian32(data, x);
  PutBigEndian32(data + 4, y);
  data[8] = 1;  // the metre
  return WriteChunk(page, kChunkPhys, data, sizeof data);
}
