#include "png/header_reader.h"

#include <cstring>

#include "png/adam7.h"
#include "png/byte_order.h"
#include "png/chunk_io.h"
#include "png/chunk_reader.h"
#include "png/chunk_types.h"
#include "png/read_layout.h"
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

// The plain reader reads bit depths 1, 4 and 8; a host that asks to read
// every PNG gets 2 and 16 as well.
bool IsAcceptedBitDepth(uint8_t depth, bool readAll) {
  return depth == 1 || depth == 4 || depth == 8 || (readAll && (depth == 2 || depth == 16));
}

bool IsKnownColourType(uint8_t type) {
  return type == kColourGrey || type == kColourRgb || type == kColourPalette || type == kColourGreyAlpha ||
         type == kColourRgbAlpha;
}

// The pairs of colour type and bit depth that PNG allows, as libpng checks
// them: grey at every depth, palettes up to 8 bits, the others at 8 and 16.
bool IsPngCombination(uint8_t type, uint8_t depth) {
  switch (type) {
    case kColourGrey: return true;
    case kColourPalette: return depth <= 8;
    default: return depth >= 8;
  }
}

// A chunk type is four letters; libpng refuses any other. Other bytes there
// are damage, which would pass a damaged tRNS or PLTE over as an unknown
// chunk and read the image without it.
bool IsChunkType(uint32_t type) {
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t letter = ((type >> shift) & 0xFF) | 0x20;
    if (letter < 'a' || letter > 'z') return false;
  }
  return true;
}

constexpr uint8_t kInterlaceNone = 0;
constexpr uint8_t kInterlaceAdam7 = 1;

int32_t ReadIhdr(PngDocument* doc, PngPage* page) {
  const bool check = !page->options.skipChecks;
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
  const uint8_t depth = data[8], colourType = data[9], interlace = data[12];
  const bool readAll = page->options.readAll != 0;
  // A width of 0, then the bit depth, as the plain reader has always checked
  // them; then the rest of PNG's limit on sizes, 1 to 2^31 - 1.
  if (doc->width == 0) return kQelNotPng;
  if (!IsAcceptedBitDepth(depth, readAll)) return kQelBitDepth;
  doc->bitDepth = depth;
  if (doc->width > kPngLengthLimit || doc->height == 0 || doc->height > kPngLengthLimit) return kQelNotPng;
  if (!IsKnownColourType(colourType)) return kQelNotPng;
  doc->colourType = colourType;
  if (readAll) {
    if (!IsPngCombination(colourType, depth)) return kQelNotPng;
  } else if ((colourType == kColourGreyAlpha || colourType == kColourRgbAlpha) && depth != 8) {
    // PNG allows alpha only at bit depths 8 and 16, and the plain reader
    // drops the alpha samples of 8-bit pixels only.
    return kQelNotPng;
  }
  if (data[10] != 0 || data[11] != 0) return kQelNotPng;  // compression, filter
  if (interlace != kInterlaceNone && !(readAll && interlace == kInterlaceAdam7)) return kQelNotPng;
  page->stored.interlaced = interlace == kInterlaceAdam7;
  int32_t rowBytes;
  if (!RowBytesFor(depth, doc->width, SamplesPerPixelOf(colourType), &rowBytes)) return kQelNotPng;
  if (rowBytes > RowBufferLimit()) return kQelNoMemory;  // refused before the page sizes its rows
  if (page->stored.interlaced) {
    const uint64_t held = uint64_t{EvenRowsOf(doc->height)} * static_cast<uint32_t>(rowBytes);
    if (held > static_cast<uint64_t>(InterlaceBufferLimit()) || held > UINT32_MAX) return kQelNoMemory;
  }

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
  // The colours of every index, opaque until tRNS (which follows PLTE) says
  // otherwise; those beyond the palette black.
  for (uint32_t k = 0; k < kPaletteEntriesLimit; ++k) {
    for (uint32_t channel = 0; channel < 3; ++channel) page->palette[k][channel] = k < entries ? rgb[3 * k + channel] : 0;
    page->palette[k][3] = 255;
  }
  page->paletteEntries = static_cast<uint16_t>(entries);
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

// tRNS, read when the host asked for it as alpha: a grey or RGB colour that
// stands for transparent pixels, or an alpha for each of the first palette
// entries. A chunk that does not fit the image is passed over, as libpng
// passes it over: a second one, one in an image with alpha, a wrong length,
// palette alphas before PLTE or more of them than PLTE has entries. One that
// fits is used, so that with the checks on a damaged one refuses the image.
int32_t ReadTrns(PngDocument* doc, PngPage* page, Chunk* chunk) {
  const uint32_t length = chunk->length;
  if (length > kPaletteEntriesLimit) return SkipChunk(doc, length);
  uint8_t data[kPaletteEntriesLimit];
  int32_t status = length > 0 ? ReadChunkData(doc, chunk, data, static_cast<uint16_t>(length)) : 0;
  bool intact = false;
  if (status != 0 || (status = ReadChunkCrc(doc, *chunk, &intact)) != 0) return status;
  const bool grey = doc->colourType == kColourGrey, rgb = doc->colourType == kColourRgb;
  const bool fits = !page->hasTrns && (grey   ? length == 2
                                       : rgb  ? length == 6
                                       : doc->colourType == kColourPalette && length > 0 &&
                                             length <= page->paletteEntries);
  if (!fits) return 0;
  if (!intact && !page->options.skipChecks) return kQelNotPng;
  if (grey || rgb) {
    for (uint32_t i = 0; i < length / 2; ++i) page->trnsKey[i] = static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
  } else {
    for (uint32_t k = 0; k < length; ++k) page->palette[k][3] = data[k];
  }
  page->hasTrns = 1;
  return 0;
}

}  // namespace

int32_t ReadHeader(PngDocument* doc, PngPage* page) {
  doc->whiteIsZero = 0;
  PaletteShape shape = PaletteShape::kStart;
  page->paletteEntries = 0;
  page->hasTrns = 0;
  DocSeek(doc, kPngSignatureSize, 0);

  int32_t status = ReadIhdr(doc, page);
  if (status != 0) return status;

  for (;;) {
    Chunk header;
    if ((status = ReadChunkHeader(doc, &header)) != 0) return status;
    if (header.length > kPngLengthLimit) return kQelNotPng;
    if (!page->options.skipChecks && !IsChunkType(header.type)) return kQelNotPng;
    if (header.type == kChunkIdat) {
      doc->dataStart = page->idatStart = static_cast<uint32_t>(doc->streamPos);
      page->idatRemaining = header.length;
      break;
    }
    switch (header.type) {
      case kChunkPlte: status = ReadPlte(doc, page, &header, &shape); break;
      case kChunkPhys: status = ReadPhys(doc, page, &header); break;
      case kChunkTrns:
        status = page->options.trnsAlpha ? ReadTrns(doc, page, &header) : SkipChunk(doc, header.length);
        break;
      default: status = SkipChunk(doc, header.length); break;
    }
    if (status != 0) return status;
  }

  const bool palette = doc->colourType == kColourPalette;
  // libpng refuses a palette image without its palette; the indexes cannot
  // be made into colours without one either.
  if (palette && page->paletteEntries == 0 && (page->options.readAll || page->options.expandPalette)) return kQelNotPng;
  // A 1-bit image whose palette is exactly black and white is read as grey,
  // unless tRNS gives its two entries alphas the host asked to receive.
  if (doc->bitDepth == 1 && palette && !(page->options.trnsAlpha && page->hasTrns)) {
    if (shape == PaletteShape::kBlackWhite) doc->colourType = kColourGrey;
    if (shape == PaletteShape::kWhiteBlack) {
      doc->colourType = kColourGrey;
      doc->whiteIsZero = 1;
    }
  }
  return PlanDelivery(doc, page);
}
