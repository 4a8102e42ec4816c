#include "png/idat_chunks.h"

#include "png/chunk_io.h"
#include "png/chunk_reader.h"
#include "png/chunk_types.h"
#include "support/error_codes.h"

int32_t NextIdatChunk(PngPage* page) {
  PngDocument* doc = page->document;
  const bool check = !page->options.skipChecks;
  // PNG keeps IDAT chunks together, so a sound file only walks past other
  // chunks after its last IDAT, when the zlib stream is incomplete; the
  // engine still decodes the portion it holds before the reader runs dry.
  for (;;) {
    const bool fileHoldsHeader = int64_t{doc->streamPos} + 12 <= doc->fileSize;
    const bool crcOfIdat = !page->pastIdatChunks;
    const Chunk finished = {0, kChunkIdat, page->idatCrc};
    bool intact = false;
    if (ReadChunkCrc(doc, finished, &intact) != 0) {
      // An IDAT chunk whose CRC the file does not hold in full is not known
      // to be whole.
      if (fileHoldsHeader || (check && crcOfIdat)) return kQelShortRead;
      page->noMoreChunks = 1;
      return 0;
    }
    if (check && crcOfIdat && !intact) return kQelNotPng;
    Chunk next;
    if (ReadChunkHeader(doc, &next) != 0) {
      if (fileHoldsHeader) return kQelShortRead;
      page->noMoreChunks = 1;
      return 0;
    }
    if (next.length > kPngLengthLimit) {
      page->noMoreChunks = 1;
      page->dataEndCode = kQelNotPng;
      return 0;
    }
    if (next.type == kChunkIdat) {
      page->idatRemaining = next.length;
      page->idatCrc = next.crc;
      page->pastIdatChunks = 0;
      page->readPos = doc->streamPos;
      return 0;
    }
    // The data of another chunk is skipped, so that its CRC comes next.
    const int64_t skipTo = int64_t{doc->streamPos} + next.length;
    if (skipTo >= doc->fileSize) {
      page->noMoreChunks = 1;
      return 0;
    }
    if (DocSeek(doc, static_cast<int32_t>(next.length), 1) != skipTo) return kQelSeekMissed;
    page->pastIdatChunks = 1;
    page->readPos = doc->streamPos;
  }
}
