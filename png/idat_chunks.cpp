#include "png/idat_chunks.h"

#include "png/byte_order.h"
#include "png/chunk_io.h"
#include "png/chunk_types.h"
#include "support/error_codes.h"

int32_t NextIdatChunk(PngPage* page) {
  PngDocument* doc = page->document;
  // PNG keeps IDAT chunks together, so a sound file only walks past other
  // chunks after its last IDAT, when the zlib stream is incomplete; the
  // engine still decodes the portion it holds before the reader runs dry.
  for (;;) {
    const bool fileHoldsHeader = int64_t{doc->streamPos} + 12 <= doc->fileSize;
    uint32_t crc, header[2];
    if (DocReadExact(doc, &crc, sizeof crc) != 0 || DocReadExact(doc, header, sizeof header) != 0) {
      if (fileHoldsHeader) return kQelShortRead;
      page->noMoreChunks = 1;
      return 0;
    }
    const uint32_t length = *SwapBytes32(&header[0]);
    const uint32_t type = *SwapBytes32(&header[1]);
    if (length > kPngLengthLimit) {
      page->noMoreChunks = 1;
      page->dataEndCode = kQelNotPng;
      return 0;
    }
    if (type == kChunkIdat) {
      page->idatRemaining = length;
      page->readPos = doc->streamPos;
      return 0;
    }
    // The data of another chunk is skipped, so that its CRC comes next.
    const int64_t skipTo = int64_t{doc->streamPos} + length;
    if (skipTo >= doc->fileSize) {
      page->noMoreChunks = 1;
      return 0;
    }
    if (DocSeek(doc, static_cast<int32_t>(length), 1) != skipTo) return kQelSeekMissed;
    page->readPos = doc->streamPos;
  }
}
