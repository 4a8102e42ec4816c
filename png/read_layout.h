// The rows of a reading page: as the file stores them, and as the host asked
// to receive them through the driver options (which tags 258, 262, 277 and
// 338 then describe). Without options the two differ only where the plain
// reader drops alpha.
#pragma once

#include <cstdint>

struct PngDocument;
struct PngPage;

struct StoredRows {
  uint32_t width, height;
  uint32_t bitsPerPixel;  // bit depth × samples per pixel
  uint8_t interlaced;     // Adam7
};

struct DeliveredRows {
  int32_t photometric;  // tag 262
  int32_t samples;      // tag 277, alpha counted
  int32_t bitDepth;     // tag 258
  uint8_t alpha;        // the last sample of each pixel is unassociated alpha (tag 338 = 2)
  int32_t rowBytes;     // bytes of one row as delivered
};

// Decides the delivered rows and the transform that makes them, from the
// header the document holds and the page's options, palette and tRNS. 0;
// -4453 for a colour type without a mapping; -4500 when a delivered row
// would not fit QELPNG_MAX_ROW_BYTES.
int32_t PlanDelivery(const PngDocument* doc, PngPage* page);

// The row buffers of a reading page, all made at its open: the prior and the
// current row (zero-filled, rowBytes each), the converted row when there is
// a transform, and for an interlaced image its even rows (zero-filled). 0 or
// -4500.
int32_t AllocateRowBuffers(PngPage* page);

// The size of a reading page's output buffer for rows of rowBytes: 8192
// bytes, or, where three rows and their filter type bytes need more, room for
// exactly three (or else two) of them, up to 64 KiB, so that every run of the
// engine gives whole rows to rebuild side by side (unfilter_band.h).
int32_t InflatedBufferSize(int32_t rowBytes);

// The bytes the image data inflates to: every row with its filter type byte,
// of each of Adam7's passes for an interlaced image.
uint64_t FilteredImageBytes(const PngPage* page);
