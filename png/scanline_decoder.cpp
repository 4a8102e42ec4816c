// The scanline decoder: hands the host the unfiltered rows of a page opened
// for reading, in requests of any size. Compressed bytes come from the IDAT
// chunks in portions of at most 8192 bytes, never across a chunk's end; the
// engine inflates into the page's 8192-byte output buffer and runs again only
// when every inflated byte has been used, so the buffer goes back to it at once.

#include "png/chunk_io.h"
#include "png/idat_chunks.h"
#include "png/row_reader.h"
#include "support/error_codes.h"

namespace {

bool DataUsedUp(const PngPage* page) {
  // Ended, every inflated byte used, and no finished row left to deliver.
  return page->streamEnded && page->outRead >= page->outAvail && page->rowPending == 0;
}

int32_t Fail(PngDocument* doc, int32_t code) {
  doc->lastError = code;
  return -1;
}

// The engine needs input: the next portion of the current IDAT chunk.
int32_t FeedEngine(PngPage* page) {
  PngDocument* doc = page->document;
  // Between chunks only: a read still due inside the current chunk goes ahead
  // and shows a file cut short as a short read.
  if (page->idatRemaining == 0 && (page->noMoreChunks || doc->streamPos >= doc->fileSize))
    return Fail(doc, kQelDataUsedUp);
  const int32_t n = static_cast<uint32_t>(page->inBufferSize) < page->idatRemaining
                        ? page->inBufferSize
                        : static_cast<int32_t>(page->idatRemaining);
  if (n > 0 && DocReadExact(doc, page->inBuffer, static_cast<uint16_t>(n)) != 0) return Fail(doc, kQelShortRead);
  InflateSetInput(&page->zip, page->inBuffer, n);
  page->idatRemaining -= static_cast<uint32_t>(n);
  if (page->idatRemaining == 0) {
    int32_t status = NextIdatChunk(page);
    if (status != 0) return Fail(doc, status);
  }
  return 0;
}

// Steps 3 and 4 of a request: rows from what is inflated already, then from
// new runs of the engine until the request is satisfied or the stream ends.
int32_t Decode(PngPage* page, uint8_t** destination, int32_t* remaining) {
  if (ReadRows(page, destination, remaining) != 0) return -1;
  for (;;) {
    if (*remaining == 0 || page->streamEnded) return 0;
    const int32_t result = InflateRun(&page->zip);
    if (result == kZipNeedsInput) {
      if (FeedEngine(page) != 0) return -1;
      continue;  // rows are not touched until the engine has produced output
    }
    if (result != kZipOutputFull && result != kZipStreamEnd) return Fail(page->document, kQelEngineFailed);
    if (result == kZipStreamEnd) page->streamEnded = 1;
    page->outAvail = static_cast<int32_t>(page->zip.outCurrent - page->outBuffer);
    page->outRead = 0;
    InflateSetOutput(&page->zip, page->outBuffer, page->outBufferSize);
    if (ReadRows(page, destination, remaining) != 0) return -1;
  }
}

}  // namespace

extern "C" int32_t QEL_API QelPngPageRead(PngPage* page, void* buffer, int32_t count) {
  PngDocument* doc = page->document;
  // A writing page has no inflate engine to read from; a negative count is a
  // caller's mistake. Both are refused before anything moves.
  if (PageWrites(page)) return Fail(doc, kQelNoEngine);
  if (count < 0) return Fail(doc, kStreamInvalidParameter);
  if (DataUsedUp(page)) return Fail(doc, kQelDataUsedUp);
  // Pages of one document share its stream; this page goes on where its own
  // last read stopped.
  if (DocSeek(doc, page->readPos, 0) != page->readPos) return Fail(doc, kQelSeekMissed);

  auto* destination = static_cast<uint8_t*>(buffer);
  int32_t remaining = count;
  const int32_t status = Decode(page, &destination, &remaining);
  if (doc->streamPos >= 0) page->readPos = doc->streamPos;
  return status != 0 ? -1 : count - remaining;
}
