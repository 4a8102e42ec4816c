#include "png/read_layout.h"

#include "png/adam7.h"
#include "png/png_page.h"
#include "png/row_layout.h"
#include "support/error_codes.h"
#include "support/memory_blocks.h"

namespace {

// Grey and RGB, with or without a tRNS colour made into alpha.
void PlanColour(const PngDocument* doc, PngPage* page, int32_t photometric, int32_t samples, int32_t bitDepth,
                bool scale) {
  SampleTransform& t = page->transform;
  if (page->options.trnsAlpha && page->hasTrns) {
    // The key has the bits of the samples, as libpng reads it: those above
    // are left out.
    const uint32_t mask = doc->bitDepth == 16 ? 0xFFFF : (1u << doc->bitDepth) - 1;
    for (int i = 0; i < 3; ++i) t.key[i] = static_cast<uint16_t>(page->trnsKey[i] & mask);
    page->delivered = {photometric, samples + 1, bitDepth, 1, 0};
    t.convert = scale ? KeyAlphaScale16 : KeyAlpha;
  } else {
    page->delivered = {photometric, samples, bitDepth, 0, 0};
    t.convert = scale ? Scale16 : nullptr;
  }
}

}  // namespace

int32_t PlanDelivery(const PngDocument* doc, PngPage* page) {
  const PngOptions& options = page->options;
  const int32_t samples = SamplesPerPixelOf(doc->colourType);
  page->stored = {doc->width, doc->height, uint32_t{doc->bitDepth} * static_cast<uint32_t>(samples),
                  page->stored.interlaced};
  SampleTransform& t = page->transform;
  t = SampleTransform{nullptr, doc->bitDepth, static_cast<uint8_t>(samples), {0, 0, 0}, page->palette};
  const bool scale = doc->bitDepth == 16 && options.scale16;
  const int32_t depth = scale ? 8 : doc->bitDepth;
  const int32_t grey = doc->whiteIsZero ? 0 : 1;
  switch (doc->colourType) {
    case kColourGrey: PlanColour(doc, page, grey, 1, depth, scale); break;
    case kColourRgb: PlanColour(doc, page, 2, 3, depth, scale); break;
    case kColourPalette:
      // tRNS gives each index an alpha, which only the colours can carry.
      if (options.expandPalette || (options.trnsAlpha && page->hasTrns)) {
        const bool alpha = options.trnsAlpha && page->hasTrns;
        page->delivered = {2, alpha ? 4 : 3, 8, alpha, 0};
        t.convert = alpha ? PaletteToRgba : PaletteToRgb;
      } else {
        page->delivered = {3, 1, depth, 0, 0};
      }
      break;
    case kColourGreyAlpha:
    case kColourRgbAlpha: {
      const int32_t photometric = doc->colourType == kColourGreyAlpha ? grey : 2;
      if (options.keepAlpha) {
        page->delivered = {photometric, samples, depth, 1, 0};
        t.convert = scale ? Scale16 : nullptr;
      } else {
        page->delivered = {photometric, samples - 1, depth, 0, 0};
        t.convert = scale ? Scale16DropAlpha : DropAlpha;
      }
      break;
    }
    default: return kQelNotPng;
  }
  DeliveredRows& d = page->delivered;
  if (!RowBytesFor(static_cast<uint32_t>(d.bitDepth), doc->width, static_cast<uint32_t>(d.samples), &d.rowBytes) ||
      d.rowBytes > RowBufferLimit())
    return kQelNoMemory;
  return 0;
}

int32_t AllocateRowBuffers(PngPage* page) {
  const auto rowBytes = static_cast<uint32_t>(page->rowBytes);
  page->bytesPerPixel = FilterBytesPerPixel(page->transform.bitDepth, page->samplesPerPixel);
  page->priorRow = static_cast<uint8_t*>(MemAlloc(rowBytes, kMemZeroFill));
  page->currentRow = static_cast<uint8_t*>(MemAlloc(rowBytes, 0));
  if (!page->priorRow || !page->currentRow) return kQelNoMemory;
  if (page->transform.convert) {
    page->deliveredRow = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(page->delivered.rowBytes), 0));
    if (!page->deliveredRow) return kQelNoMemory;
  }
  if (page->stored.interlaced) {
    // The header reader has bounded this by InterlaceBufferLimit.
    const uint64_t bytes = uint64_t{EvenRowsOf(page->stored.height)} * rowBytes;
    page->evenRows = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(bytes), kMemZeroFill));
    if (!page->evenRows) return kQelNoMemory;
  }
  return 0;
}

int32_t InflatedBufferSize(int32_t rowBytes) {
  constexpr int64_t kSmallest = 8192, kLargest = 65536;
  const int64_t stride = int64_t{rowBytes} + 1;
  for (int64_t rows = 3; rows >= 2; --rows)
    if (rows * stride > kSmallest && rows * stride <= kLargest) return static_cast<int32_t>(rows * stride);
  return static_cast<int32_t>(kSmallest);
}

uint64_t FilteredImageBytes(const PngPage* page) {
  const StoredRows& rows = page->stored;
  auto rowBytes = [&](uint32_t columns) { return (uint64_t{rows.bitsPerPixel} * columns + 7) / 8; };
  if (!rows.interlaced) return uint64_t{rows.height} * (rowBytes(rows.width) + 1);
  uint64_t bytes = 0;
  for (int32_t pass = 0; pass < kAdam7Passes; ++pass) {
    const uint32_t columns = PassColumns(pass, rows.width);
    if (columns != 0) bytes += uint64_t{PassRows(pass, rows.height)} * (rowBytes(columns) + 1);
  }
  return bytes;
}
