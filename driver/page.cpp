// Pages: the one image of a document, opened for reading (its header parsed
// into a tag set, an inflate engine ready) or for writing (empty tags for the
// host, a deflate engine ready), reset, read or written, and closed.

#include <cstring>

#include "driver/lifecycle.h"
#include "driver/live_objects.h"
#include "driver/page_options.h"
#include "driver/page_tags.h"
#include "png/chunk_io.h"
#include "png/header_reader.h"
#include "png/idat_writer.h"
#include "png/png_writer.h"
#include "png/read_layout.h"
#include "png/row_layout.h"
#include "png/row_reader.h"
#include "png/scanline_decoder.h"
#include "png/signature.h"
#include "support/error_codes.h"
#include "support/memory_blocks.h"
#include "support/spare_blocks.h"

namespace {

// Every page takes its record and two buffers of 8192 bytes, and gives them
// back at its close.
SpareBlocks spareRecords(sizeof(PngPage), 1, SpareBlocks::Kind::kRecords);
SpareBlocks spareBuffers(kPageBufferSize, 2);

void LinkToItself(PageLink* link) { link->next = link->prev = link; }

void PutAtFront(PageLink* head, PageLink* link) {
  link->next = head->next;
  link->prev = head;
  head->next->prev = link;
  head->next = link;
}

void TakeOutOfList(PageLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  LinkToItself(link);
}

}  // namespace

void ReleasePage(PngPage* page) {
  ForgetLivePage(page);
  TakeOutOfList(&page->link);
  TakeOutOfList(&page->writingLink);
  if (page->tags) TagSetFree(page->tags);
  MemFree(page->priorRow);
  MemFree(page->currentRow);
  MemFree(page->filteredRow);
  MemFree(page->deliveredRow);
  MemFree(page->evenRows);
  spareBuffers.Give(page->inBuffer);
  if (page->outBufferSize == kPageBufferSize)
    spareBuffers.Give(page->outBuffer);
  else
    MemFree(page->outBuffer);
  if (page->inflating)
    InflateFree(&page->zip);
  else if (page->deflating)
    DeflateFree(&page->zip);
  spareRecords.Give(page);
}

void DetachPages(PngDocument* doc) {
  while (!PageListEmpty(doc)) {
    PngPage* page = PageOfLink(doc->pageList.next);
    TakeOutOfList(&page->link);
    page->detached = 1;
    PutAtFront(&doc->detachedPages, &page->link);
  }
  // A writing page is in no other list by its first links.
  while (doc->writingPages.next != &doc->writingPages) {
    PngPage* page = WritingPageOfLink(doc->writingPages.next);
    TakeOutOfList(&page->writingLink);
    page->detached = 1;
    PutAtFront(&doc->detachedPages, &page->link);
  }
}

int32_t ClosePage(PngPage* page) {
  PngDocument* doc = page->document;
  int32_t status = 0;
  if (page->detached) {
    // Its file was closed under it: a written image was never finished.
    if (PageWrites(page)) status = kQelOpenFailed;
  } else if (PageWrites(page)) {
    status = FinishImage(page);
    if (status == kQelEngineFailed) doc->lastError = status;
    if (status == 0) doc->imageWritten = 1;
  }
  ReleasePage(page);
  return status;
}

namespace {

// The row state of a fresh reading page.
void ResetRowState(PngPage* page) {
  page->idatLength = 0;
  page->outRead = 0;
  page->outAvail = 0;
  page->streamEnded = 0;
  page->atRowStart = 1;
  page->rowPending = 0;
  page->rowFill = 0;
  page->filterType = 0;
  if (page->priorRow) std::memset(page->priorRow, 0, static_cast<size_t>(page->rowBytes));
  ResetRowProgress(page);
}

// A written image is read back from its start.
int32_t ReopenWrittenImage(PngDocument* doc) {
  DocSeek(doc, 0, 0);
  doc->created = 0;
  return CheckSignature(doc);
}

int32_t OpenForReading(PngDocument* doc, PngPage* page) {
  int32_t status;
  if ((status = TagSetCreate(&page->tags)) != 0 || (status = ReadHeader(doc, page)) != 0 ||
      (status = BuildReadingTags(doc, page)) != 0)
    return status;
  ResetRowState(page);
  PutAtFront(&doc->pageList, &page->link);
  if (DocSeek(doc, static_cast<int32_t>(doc->dataStart), 0) != static_cast<int32_t>(doc->dataStart))
    return kQelSeekMissed;
  page->idatStart = doc->dataStart;
  page->readPos = static_cast<int32_t>(doc->dataStart);
  page->firstIdatLength = page->idatRemaining;
  ClearChangedFlags(page->tags);
  return 0;
}

int32_t OpenForWriting(PngDocument* doc, PngPage* page) {
  doc->headerWritten = 0;
  PutAtFront(&doc->writingPages, &page->writingLink);
  int32_t status = TagSetCreate(&page->tags);
  return status != 0 ? status : BuildWritingTags(page);
}

int32_t AllocateBuffers(PngDocument* doc, PngPage* page) {
  // Not zero-filled: each byte of either is written before it is read, and a
  // small image would pay more for clearing them than for its rows.
  // A reading page's output buffer holds whole rows where they are long.
  page->samplesPerPixel = SamplesPerPixelOf(doc->colourType);
  int32_t outSize = kPageBufferSize, rowBytes = 0;
  if (!PageWrites(page) &&
      RowBytesFor(doc->bitDepth, doc->width, static_cast<uint32_t>(page->samplesPerPixel), &rowBytes))
    outSize = InflatedBufferSize(rowBytes);
  page->inBuffer = static_cast<uint8_t*>(spareBuffers.Take());
  page->outBuffer = static_cast<uint8_t*>(outSize == kPageBufferSize ? spareBuffers.Take()
                                                                      : MemAlloc(static_cast<uint32_t>(outSize), 0));
  if (!page->inBuffer || !page->outBuffer) return kQelNoMemory;
  page->inBufferSize = kPageBufferSize;
  page->outBufferSize = outSize;
  return 0;
}

// A failure to make the engine shows at its first run (-4501); the row
// buffers of a reading page are sized by a length the header reader checked.
int32_t PrepareEngine(PngDocument* doc, PngPage* page) {
  if (PageWrites(page)) {
    if (DeflateCreate(&page->zip) == 0) page->deflating = 1;
    DeflateSetOutput(&page->zip, page->outBuffer, page->outBufferSize);
    return 0;
  }
  if (InflateCreate(&page->zip) == 0) page->inflating = 1;
  InflateSetOutput(&page->zip, page->outBuffer, page->outBufferSize);
  StartReadingImageData(page);
  if (!RowBytesFor(doc->bitDepth, doc->width, static_cast<uint32_t>(page->samplesPerPixel), &page->rowBytes))
    return kQelNotPng;
  return AllocateRowBuffers(page);
}

}  // namespace

extern "C" {

int32_t QEL_API QelPngPageOpen(PngDocument* doc, PngPage** out, int32_t page, int32_t flags) {
  if (!IsLiveDocument(doc)) return kQelBadArgument;
  if (!out) return doc->lastError = kQelBadArgument;
  const bool writing = (flags & 7) != 0;
  if (page > 1) return kQelPageAboveOne;
  if (!writing && page > PageCount(doc)) return kQelPageNotFound;
  // No stream is open: a fresh instance, a failed open or a closed document.
  if (doc->stream < 0) return doc->lastError = kQelOpenFailed;
  if (doc->created && doc->imageWritten) {
    int32_t status = ReopenWrittenImage(doc);
    if (status != 0) return doc->lastError = status;
  }

  auto* record = static_cast<PngPage*>(spareRecords.Take());
  if (!record) return doc->lastError = kQelNoMemory;
  LinkToItself(&record->link);
  LinkToItself(&record->writingLink);
  record->document = doc;
  record->openFlags = flags;

  int32_t status = ReadPageOptions(doc->tags, &record->options);
  if (status == 0) status = writing ? OpenForWriting(doc, record) : OpenForReading(doc, record);
  if (status == 0) status = AllocateBuffers(doc, record);
  if (status == 0) status = PrepareEngine(doc, record);
  if (status == 0 && !RecordLivePage(record)) status = kQelNoMemory;
  if (status != 0) {
    ReleasePage(record);
    return doc->lastError = status;
  }
  record->outRead = 0;
  record->outAvail = 0;
  record->streamEnded = 0;
  record->atRowStart = 1;
  *out = record;
  return 0;
}

// A page that is not live answers -4501 (-1 where the operation's failures
// are -1, their code in the document's lastError): there is no document to
// record it on. A detached page is live but has no file: its requests fail
// with -4515, recorded as their other failures are.

int32_t QEL_API QelPngPageReset(PngPage* page) {
  if (!IsLivePage(page)) return kQelBadArgument;
  if (page->detached) return page->document->lastError = kQelOpenFailed;
  // A writing page keeps the partial row and the compressed data it holds:
  // dropping them would corrupt the file.
  if (PageWrites(page)) return 0;
  // A reading page goes back to its first row: the stream to the first IDAT
  // chunk's data, a fresh engine, and the row state of a new page.
  ResetRowState(page);
  page->readPos = static_cast<int32_t>(page->idatStart);
  page->idatRemaining = page->firstIdatLength;
  page->noMoreChunks = 0;
  page->dataEndCode = 0;
  page->readFailure = 0;
  if (page->inflating) {
    InflateFree(&page->zip);
    page->inflating = 0;
  }
  if (InflateCreate(&page->zip) != 0) return page->document->lastError = kQelNoMemory;
  page->inflating = 1;
  InflateSetOutput(&page->zip, page->outBuffer, page->outBufferSize);
  StartReadingImageData(page);
  return 0;
}

int32_t QEL_API QelPngPageClose(PngPage* page) { return IsLivePage(page) ? ClosePage(page) : kQelBadArgument; }

TagSet QEL_API QelPngPageTags(PngPage* page) { return IsLivePage(page) ? page->tags : nullptr; }

int32_t QEL_API QelPngPageRead(PngPage* page, void* buffer, int32_t count) {
  if (!IsLivePage(page)) return -1;
  if (page->detached) {
    page->document->lastError = kQelOpenFailed;
    return -1;
  }
  return PngReadRows(page, buffer, count);
}

int32_t QEL_API QelPngPageWrite(PngPage* page, const void* data, int32_t count) {
  if (!IsLivePage(page)) return -1;
  if (page->detached) {
    page->document->lastError = kQelOpenFailed;
    return -1;
  }
  return PngWriteRows(page, data, count);
}

int32_t QEL_API QelPngPageGetData(void*, Tag tag, int32_t index, int32_t type, int32_t count, void* dest) {
  return TagGetData(tag, index, type, count, dest);
}

}  // extern "C"
