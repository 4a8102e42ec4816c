// The scanline decoder: hands the host the unfiltered rows of a page opened
// for reading, in requests of any size. Compressed bytes come from the IDAT
// chunks in portions of at most 8192 bytes, never across a chunk's end; the
// engine inflates into the page's 8192-byte output buffer and runs again only
// when every inflated byte has been used, so the buffer goes back to it at once.

#include "png/scanline_decoder.h"

#include "png/chunk_io.h"
#include "png/chunk_reader.h"
#include "png/chunk_types.h"
#include "png/crc32.h"
#include "png/idat_chunks.h"
#include "png/read_layout.h"
#include "png/row_reader.h"
#include "support/error_codes.h"

namespace {

bool DataUsedUp(const PngPage* page) {
  // Ended, every inflated byte used, and no finished row left to deliver.
  return page->streamEnded && page->outRead >= page->outAvail && !RowsWaiting(page);
}

int32_t Fail(PngDocument* doc, int32_t code) {
  doc->lastError = code;
  return -1;
}

// Whether compressed bytes remain for the engine. Between chunks only: a read
// still due inside the current chunk goes ahead and shows a file cut short as
// a short read.
bool InputLeft(const PngPage* page) {
  const PngDocument* doc = page->document;
  return page->idatRemaining > 0 || (!page->noMoreChunks && doc->streamPos < doc->fileSize);
}

// The walk from the end of the current IDAT chunk: its CRC compared, then on
// to the next IDAT chunk. Until it succeeds, no request runs the engine, which
// already holds the chunk's last portion: a stream that comes up short here
// must not let that portion be decoded unchecked.
int32_t EndIdatChunk(PngPage* page) {
  page->chunkEndDue = 1;
  const int32_t status = NextIdatChunk(page);
  if (status != 0) return Fail(page->document, status);
  page->chunkEndDue = 0;
  return 0;
}

// The engine needs input: the next portion of the current IDAT chunk.
int32_t FeedEngine(PngPage* page) {
  PngDocument* doc = page->document;
  const int32_t n = static_cast<uint32_t>(page->inBufferSize) < page->idatRemaining
                        ? page->inBufferSize
                        : static_cast<int32_t>(page->idatRemaining);
  if (n > 0 && DocReadExact(doc, page->inBuffer, static_cast<uint16_t>(n)) != 0) return Fail(doc, kQelShortRead);
  // The chunk's CRC grows with each portion; NextIdatChunk compares it.
  if (!page->options.skipChecks) page->idatCrc = Crc32Update(page->idatCrc, page->inBuffer, n);
  InflateSetInput(&page->zip, page->inBuffer, n);
  page->idatRemaining -= static_cast<uint32_t>(n);
  page->readPos = doc->streamPos;
  return page->idatRemaining == 0 ? EndIdatChunk(page) : 0;
}

// The bytes the engine has inflated become the ones rows are filled from, and
// the engine gets its whole buffer back; it writes nothing until its next run.
int32_t TakeOutput(PngPage* page, uint8_t** destination, int32_t* remaining) {
  page->outAvail = static_cast<int32_t>(page->zip.outCurrent - page->outBuffer);
  page->inflatedBytes += static_cast<uint32_t>(page->outAvail);
  page->outRead = 0;
  page->bandWeighedTo = 0;
  InflateSetOutput(&page->zip, page->outBuffer, page->outBufferSize);
  return ReadRows(page, destination, remaining);
}

// With the checks on, the image's last row has gone out and nothing waits
// after it: the engine goes on to the end of the stream, which holds its
// check, before the request that delivered the row answers. (A stream that
// holds more than the image gives its further bytes to later requests.)
bool TrailerDue(const PngPage* page) {
  return !page->options.skipChecks && !page->streamEnded && page->inflatedBytes >= FilteredImageBytes(page) &&
         page->outRead >= page->outAvail && !RowsWaiting(page);
}

bool RequestDone(const PngPage* page, int32_t remaining) { return remaining == 0 && !TrailerDue(page); }

// A request: rows from what is inflated already, then from
// new runs of the engine until the request is satisfied or the stream ends.
// The engine runs only when every inflated byte has been used.
int32_t Decode(PngPage* page, uint8_t** destination, int32_t* remaining) {
  if (page->chunkEndDue && EndIdatChunk(page) != 0) return -1;
  if (ReadRows(page, destination, remaining) != 0) return -1;
  for (;;) {
    if (page->streamEnded || RequestDone(page, *remaining)) return 0;
    const int32_t result = InflateRun(&page->zip);
    if (result == kZipNeedsInput) {
      if (InputLeft(page)) {
        if (FeedEngine(page) != 0) return -1;
        continue;  // rows are not touched until the engine has produced output
      }
      // The data ends before the zlib stream does. What the engine has decoded
      // from the last portion is all there will be: its rows are served, and
      // a request they cannot satisfy finds the data used up.
      if (TakeOutput(page, destination, remaining) != 0) return -1;
      if (RequestDone(page, *remaining)) return 0;
      return Fail(page->document, page->dataEndCode != 0 ? page->dataEndCode : kQelDataUsedUp);
    }
    if (result != kZipOutputFull && result != kZipStreamEnd) return Fail(page->document, kQelEngineFailed);
    if (result == kZipStreamEnd) page->streamEnded = 1;
    if (TakeOutput(page, destination, remaining) != 0) return -1;
  }
}

// Failures that leave the page where its data stopped: the stream did not
// give the bytes asked for, or did not go where it was sent.
bool Resumable(int32_t code) { return code == kQelShortRead || code == kQelSeekMissed; }

}  // namespace

void StartReadingImageData(PngPage* page) {
  page->idatCrc = ChunkCrcOfType(kChunkIdat);
  page->pastIdatChunks = 0;
  page->inflatedBytes = 0;
  page->chunkEndDue = 0;
  if (!page->options.skipChecks) InflateCheckTrailer(&page->zip);
}

int32_t PngReadRows(PngPage* page, void* buffer, int32_t count) {
  PngDocument* doc = page->document;
  // A writing page has no inflate engine to read from; a negative count is a
  // caller's mistake. Both are refused before anything moves.
  if (PageWrites(page)) return Fail(doc, kQelNoEngine);
  if (count < 0 || (count > 0 && !buffer)) return Fail(doc, kQelBadArgument);
  if (page->readFailure != 0) return Fail(doc, page->readFailure);
  if (DataUsedUp(page)) return Fail(doc, kQelDataUsedUp);
  // Pages of one document share its stream; this page goes on where its own
  // last read stopped.
  if (DocSeek(doc, page->readPos, 0) != page->readPos) return Fail(doc, kQelSeekMissed);

  auto* destination = static_cast<uint8_t*>(buffer);
  int32_t remaining = count;
  if (Decode(page, &destination, &remaining) == 0) return count - remaining;
  // The bytes a failed request placed in the host's buffer are not counted,
  // and rows once delivered cannot be delivered again: only a request that
  // failed on the stream before it delivered anything can be repeated. Every
  // other failure stays, so that no later request hands out bytes that do not
  // follow the ones the host has.
  if (!Resumable(doc->lastError) || remaining != count) page->readFailure = doc->lastError;
  return -1;
}
