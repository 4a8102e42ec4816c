#include "png/idat_writer.h"

#include "png/byte_order.h"
#include "png/chunk_io.h"
#include "png/chunk_types.h"
#include "png/chunk_writer.h"
#include "support/error_codes.h"

namespace {

int32_t WriteIdatData(PngPage* page, int32_t count) {
  if (WriteChunkData(page, page->outBuffer, static_cast<uint16_t>(count)) != 0) return -1;
  page->idatLength += static_cast<uint32_t>(count);
  return 0;
}

// The engine gets its output buffer back whatever happened, so that nothing
// can ever run it on a full one; the output lost makes the image unfinishable.
int32_t Abandon(PngPage* page) {
  DeflateSetOutput(&page->zip, page->outBuffer, page->outBufferSize);
  page->writeFailed = 1;
  return kQelEngineFailed;
}

}  // namespace

int32_t EmitIdat(PngPage* page, const uint8_t* data, int32_t length, bool final) {
  DeflateSetInput(&page->zip, data, length);
  for (;;) {
    const int32_t result = DeflateRun(&page->zip);
    if (result == kZipNeedsInput && !final) return 0;
    if (result == kZipOutputFull) {
      if (WriteIdatData(page, page->outBufferSize) != 0) return Abandon(page);
      DeflateSetOutput(&page->zip, page->outBuffer, page->outBufferSize);
      continue;
    }
    if (result == kZipStreamEnd && final) {
      if (WriteIdatData(page, static_cast<int32_t>(page->zip.outCurrent - page->outBuffer)) != 0)
        return Abandon(page);
      return 0;
    }
    // The end of the stream before it was asked for, an end asked for that
    // never comes, or a failed engine.
    return Abandon(page);
  }
}

int32_t FinishImage(PngPage* page) {
  PngDocument* doc = page->document;
  // Only a whole image is finished: a file whose header never got written, that
  // lost compressed data, or that lacks rows is not made to look like one.
  if (!doc->headerWritten || page->writeFailed || page->rowsWritten < doc->height) return kQelEngineFailed;

  if (EmitIdat(page, nullptr, 0, true) != 0) return kQelEngineFailed;
  int32_t status = EndChunk(page);
  if (status == 0) status = WriteChunk(page, kChunkIend, nullptr, 0);
  if (status != 0) return status;
  if (DocSeek(doc, static_cast<int32_t>(page->idatChunkStart), 0) != static_cast<int32_t>(page->idatChunkStart))
    return kQelSeekMissed;
  return WriteChunkHeader(doc, page->idatLength, kChunkIdat);
}
