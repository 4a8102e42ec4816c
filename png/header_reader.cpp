#include "png/header_reader.h"

#include <cstring>

#include "png/byte_order.h"
#include "png/chunk_io.h"
#include "png/chunk_reader.h"
#include "png/chunk_types.h"
#include "png/row_layout.h"
#include "png/signature.h"
#include "support/error_codes.h"
#include "support/refused_tag.h"
#include "support/tag_numbers.h"

namespace {

// Whether the palette read so far is exactly white then black, or black then
// white; it decides whether a 1-bit palette image is read as grey.
enum class PaletteShape { kStart, kWhiteFirst, kBlackFirst, kWhiteBlack, kBlackWhite, kOther };

PaletteShape NextShape(PaletteShape shape, const uint8_t* rgb) {
  const bool white = rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255;
  const bool black = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
  switch (shape) {
    case PaletteShape::kStart: return white ? PaletteShape::kWhiteFirst : black ? PaletteShape::kBlackFirst : PaletteShape::kOther;
    case PaletteShape::kWhiteFirst: return black ? PaletteShape::kWhiteBlack : PaletteShape::kOther;
    case PaletteShape::kBlackFirst: return white ? PaletteShape::kBlackWhite : PaletteShape::kOther;
    default: return PaletteShape::kOther;
  }
}

uint32_t BigEndian32(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return *SwapBytes32(&value);
}

// The described reader reads a CRC and discards it.
int32_t SkipCrc(PngDocument* doc) {
  uint8_t crc[4];
  return DocReadExact(doc, crc, sizeof crc);
}

bool IsAcceptedBitDepth(uint8_t depth) { return depth == 1 || depth == 4 || depth == 8; }

bool IsKnownColourType(uint8_t type) {
  return type == kColourGrey || type == kColourRgb || type == kColourPalette || type == kColourGreyAlpha ||
         type == kColourRgbAlpha;
}

int32_t ReadIhdr(PngDocument* doc, bool check) {
  Chunk header;
  int32_t status = ReadChunkHeader(doc, &header);
  if (status != 0) return status;
  if (header.type != kChunkIhdr || header.length != kIhdrLength) return kQelNotPng;

  uint8_t data[kIhdrLength];
  if ((status = ReadChunkData(doc, &header, data, sizeof data)) != 0) return status;
  // A damaged header is refused as such before its fields are judged.
  // Without the checks its CRC is read, and not looked at, after them.
  if (check && (status = EndNeededChunk(doc, header, true)) != 0) return status;
  doc->width = BigEndian32(data);
  doc->height = BigEndian32(data + 4);
  const uint8_t depth = data[8], colourType = data[9];
  // PNG sizes run from 1 to 2^31 - 1.
  if (doc->width == 0 || doc->width > kPngLengthLimit || doc->height == 0 || doc->height > kPngLengthLimit)
    return kQelNotPng;
  if (!IsAcceptedBitDepth(depth)) return kQelBitDepth;
  doc->bitDepth = depth;
  if (!IsKnownColourType(colourType)) return kQelNotPng;
  doc->colourType = colourType;
  // PNG allows alpha only at bit depths 8 and 16, and the alpha samples are
  // dropped byte by byte, which is only right at 8.
  if ((colourType == kColourGreyAlpha || colourType == kColourRgbAlpha) && depth != 8) return kQelNotPng;
  if (data[10] != 0 || data[11] != 0 || data[12] != 0) return kQelNotPng;  // compression, filter, interlace
  int32_t rowBytes;
  if (!RowBytesFor(depth, doc->width, SamplesPerPixelOf(colourType), &rowBytes)) return kQelNotPng;
  if (rowBytes > RowBufferLimit()) return kQelNoMemory;  // refused before the page sizes its rows

  return check ? 0 : SkipCrc(doc);
}

int32_t ColourMapTagOf(PngPage* page, Tag* out) {
  if (!page->colourMapTag) {
    Tag tag = TagSetFind(page->tags, kTagColourMap);
    if (!tag) {
      tag = TagCreate(kTagColourMap, kTagShort, 0);
      if (!tag) return kQelEngineFailed;
      int32_t status = TagSetAdd(page->tags, tag);
      if (status != 0) {
        ReleaseRefusedTag(tag);
        return status;
      }
    }
    page->colourMapTag = tag;
  }
  *out = page->colourMapTag;
  return 0;
}

// PLTE becomes tag 320: 3 × N SHORT values, all reds, then all greens, then
// all blues, each palette byte × 257 so that 255 becomes 65535.
int32_t ReadPlte(PngDocument* doc, PngPage* page, Chunk* chunk, PaletteShape* shape) {
  const uint32_t length = chunk->length;
  if (length % 3 != 0) return kQelNotPng;
  const uint32_t entries = length / 3;
  if (entries > kPaletteEntriesLimit) return kQelNotPng;

  Tag tag;
  int32_t status = ColourMapTagOf(page, &tag);
  if (status != 0) return status;
  if ((status = TagResize(tag, static_cast<int32_t>(length))) != 0) return status;

  uint8_t rgb[3 * kPaletteEntriesLimit];
  if (length > 0 && (status = ReadChunkData(doc, chunk, rgb, static_cast<uint16_t>(length))) != 0) return status;
  uint16_t values[3 * kPaletteEntriesLimit];
  for (uint32_t k = 0; k < entries; ++k) {
    *shape = NextShape(*shape, rgb + 3 * k);
    for (uint32_t channel = 0; channel < 3; ++channel)
      values[channel * entries + k] = static_cast<uint16_t>(rgb[3 * k + channel] * 257);
  }
  if (length > 0) TagPutData(tag, 0, kTagShort, static_cast<int32_t>(length), values);
  return EndNeededChunk(doc, *chunk, !page->options.skipChecks);
}

// Pixels per metre become pixels per inch, rounded; without a unit the two
// values are an aspect ratio and pass as they are. Either way 16 bits are kept.
uint16_t Resolution(uint32_t value, uint8_t unit) {
  return static_cast<uint16_t>(unit != 0 ? (value * 100u + 1967u) / 3937u : value);
}

// A damaged pHYs is ignored, unless the checks are off: then the page takes
// whatever it holds.
int32_t ReadPhys(PngDocument* doc, PngPage* page, Chunk* chunk) {
  if (chunk->length != kPhysLength) return kQelNotPng;
  uint8_t data[kPhysLength];
  int32_t status = ReadChunkData(doc, chunk, data, sizeof data);
  bool intact = false;
  if (status != 0 || (status = ReadChunkCrc(doc, *chunk, &intact)) != 0) return status;
  if (intact || page->options.skipChecks) {
    page->xResolution = Resolution(BigEndian32(data), data[8]);
    page->yResolution = Resolution(BigEndian32(data + 4), data[8]);
  }
  return 0;
}

// Any other chunk: its data and CRC are skipped unread (a damaged chunk that
// is not read cannot matter). A chunk that claims to
// run past the end of the file means that the file ends before an IDAT chunk.
int32_t SkipChunk(PngDocument* doc, uint32_t length) {
  const int64_t end = int64_t{doc->streamPos} + length + 4;
  if (end > doc->fileSize) return kQelShortRead;
  DocSeek(doc, static_cast<int32_t>(length + 4), 1);
  return 0;
}

}  // namespace

int32_t ReadHeader(PngDocument* doc, PngPage* page) {
  doc->whiteIsZero = 0;
  PaletteShape shape = PaletteShape::kStart;
  DocSeek(doc, kPngSignatureSize, 0);

  int32_t status = ReadIhdr(doc, !page->options.skipChecks);
  if (status != 0) return status;

  for (;;) {
    Chunk header;
    if ((status = ReadChunkHeader(doc, &header)) != 0) return status;
    if (header.length > kPngLengthLimit) return kQelNotPng;
    if (header.type == kChunkIdat) {
      doc->dataStart = page->idatStart = static_cast<uint32_t>(doc->streamPos);
      page->idatRemaining = header.length;
      break;
    }
    switch (header.type) {
      case kChunkPlte: status = ReadPlte(doc, page, &header, &shape); break;
      case kChunkPhys: status = ReadPhys(doc, page, &header); break;
      default: status = SkipChunk(doc, header.length); break;
    }
    if (status != 0) return status;
  }

  // A 1-bit image whose palette is exactly black and white is read as grey.
  if (doc->bitDepth == 1 && doc->colourType == kColourPalette) {
    if (shape == PaletteShape::kBlackWhite) doc->colourType = kColourGrey;
    if (shape == PaletteShape::kWhiteBlack) {
      doc->colourType = kColourGrey;
      doc->whiteIsZero = 1;
    }
  }
  return 0;
}
