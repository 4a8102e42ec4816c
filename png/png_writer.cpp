// The PNG writer: the first call writes the signature, the header chunks and
// an IDAT header of length 0; every complete row then goes to the deflate
// engine as its filter type and the filtered row, and the compressed bytes go
// into the IDAT chunk as the engine produces them. Memory does not grow with
// the image.
//
// The plain writer gives every row filter type None and compresses with the
// plain compressor. The driver options choose a filter for every row (or one
// per row, adaptive) and a compression level; the filters then need the row
// above as the host gave it, kept in currentRow (zero before the first row).

#include "png/png_writer.h"

#include "png/chunk_io.h"
#include "png/chunk_types.h"
#include "png/chunk_writer.h"
#include "png/header_chunks.h"
#include "png/idat_writer.h"
#include "png/row_filter.h"
#include "png/row_layout.h"
#include "png/signature.h"
#include "support/error_codes.h"
#include "support/memory_blocks.h"

#include <algorithm>
#include <utility>

namespace {

int32_t Fail(PngDocument* doc, int32_t code) {
  doc->lastError = code;
  return -1;
}

void FreeRowBuffers(PngPage* page) {
  MemFree(page->priorRow);
  MemFree(page->currentRow);
  MemFree(page->filteredRow);
  page->priorRow = page->currentRow = page->filteredRow = nullptr;
}

bool Filters(const PngPage* page) {
  return page->options.filter != kPlainWriterChoice && page->options.filter != kFilterNone;
}

// Signature, IHDR, PLTE, pHYs and the IDAT header, then the row buffers. A
// failure answers its code and leaves headerWritten 0, so that the next call
// starts again at offset 0.
int32_t WriteHeader(PngDocument* doc, PngPage* page) {
  int32_t status;
  if ((status = WriteSignature(doc)) != 0 || (status = WriteIhdr(doc, page)) != 0 ||
      (status = WritePlte(doc, page)) != 0 || (status = WritePhys(doc, page)) != 0)
    return status;
  page->idatChunkStart = static_cast<uint32_t>(doc->streamPos);
  if ((status = BeginChunk(page, 0, kChunkIdat)) != 0) return status;
  page->idatStart = static_cast<uint32_t>(doc->streamPos);

  // WriteIhdr has checked that the row length fits.
  RowBytesFor(doc->bitDepth, doc->width, static_cast<uint32_t>(page->samplesPerPixel), &page->rowBytes);
  FreeRowBuffers(page);
  const auto rowBytes = static_cast<uint32_t>(page->rowBytes);
  page->priorRow = static_cast<uint8_t*>(MemAlloc(rowBytes, kMemZeroFill));
  page->currentRow = static_cast<uint8_t*>(MemAlloc(rowBytes, Filters(page) ? kMemZeroFill : 0));
  if (Filters(page)) page->filteredRow = static_cast<uint8_t*>(MemAlloc(rowBytes + 1, 0));
  if (!page->priorRow || !page->currentRow || (Filters(page) && !page->filteredRow)) {
    FreeRowBuffers(page);
    return kQelNoMemory;
  }
  // The engine has not run yet; a level out of range never gets here.
  if (page->options.level != kPlainWriterChoice && DeflateSetLevel(&page->zip, page->options.level) == kQelNoMemory) {
    FreeRowBuffers(page);
    return kQelNoMemory;
  }
  // Rows filtered with Sub, Up, Average, Paeth or the adaptive choice are
  // mostly small differences, which a level compresses in its own way.
  if (Filters(page)) DeflateSetFilteredRows(&page->zip);
  page->outRead = 0;
  page->rowsWritten = 0;
  doc->headerWritten = 1;
  return 0;
}

int64_t BytesLeftInImage(const PngDocument* doc, const PngPage* page) {
  return (int64_t{doc->height} - page->rowsWritten) * page->rowBytes - page->outRead;
}

// The row with filter type None, as the plain writer writes it.
int32_t EmitPlainRow(PngPage* page, const uint8_t* row) {
  static const uint8_t kFilterTypeNone = 0;
  if (EmitIdat(page, &kFilterTypeNone, 1, false) != 0 || EmitIdat(page, row, page->rowBytes, false) != 0) return -1;
  ++page->rowsWritten;
  return 0;
}

// The row filtered against the one before it, which the host may have given
// in an earlier call: currentRow holds it.
int32_t EmitFilteredRow(PngPage* page, const uint8_t* row) {
  const PngDocument* doc = page->document;
  const int32_t distance = FilterDistance(doc->bitDepth, page->samplesPerPixel);
  const uint8_t* above = page->currentRow;
  const auto type = page->options.filter == kAdaptiveFilter
                        ? ChooseRowFilter(above, row, page->rowBytes, distance)
                        : static_cast<uint8_t>(page->options.filter);
  page->filteredRow[0] = type;
  FilterRow(above, row, page->filteredRow + 1, type, page->rowBytes, distance);
  if (EmitIdat(page, page->filteredRow, page->rowBytes + 1, false) != 0) return -1;
  ++page->rowsWritten;
  return 0;
}

// A whole row: from the host's buffer (which need not stay after the call;
// the engine copies what it keeps), or gathered in priorRow.
int32_t EmitRow(PngPage* page, const uint8_t* row) {
  if (!Filters(page)) return EmitPlainRow(page, row);
  if (EmitFilteredRow(page, row) != 0) return -1;
  if (row != page->priorRow) std::copy(row, row + page->rowBytes, page->currentRow);
  return 0;
}

}  // namespace

int32_t PngWriteRows(PngPage* page, const void* data, int32_t count) {
  PngDocument* doc = page->document;
  // A reading page has no deflate engine to write through; a negative count
  // is a caller's mistake. Neither touches the file.
  if (!PageWrites(page)) return Fail(doc, kQelNoEngine);
  if (count < 0 || (count > 0 && !data)) return Fail(doc, kQelBadArgument);
  if (page->writeFailed) return Fail(doc, kQelEngineFailed);

  const uint32_t idatBefore = page->idatLength;
  if (!doc->headerWritten) {
    int32_t status = WriteHeader(doc, page);
    if (status != 0) return status;
  }
  // The stream goes back to where the writer left it. A position already
  // lost (-1 after a failed write) cannot be found again.
  const int32_t position = doc->streamPos;
  if (position < 0 || DocSeek(doc, position, 0) != position) {
    doc->streamPos = -1;
    page->writeFailed = 1;
    return Fail(doc, kQelSeekMissed);
  }
  // Rows beyond the height would make a file that says less than it holds.
  if (count > BytesLeftInImage(doc, page)) return Fail(doc, kQelNotPng);

  const auto* from = static_cast<const uint8_t*>(data);
  while (count > 0) {
    // Whole rows straight from the host's buffer.
    if (page->outRead == 0 && count >= page->rowBytes) {
      if (EmitRow(page, from) != 0) return Fail(doc, kQelEngineFailed);
      from += page->rowBytes;
      count -= page->rowBytes;
      continue;
    }
    int32_t n = page->rowBytes - page->outRead;
    if (count < n) n = count;
    std::copy(from, from + n, page->priorRow + page->outRead);
    page->outRead += n;
    from += n;
    count -= n;
    if (page->outRead == page->rowBytes) {
      if (EmitRow(page, page->priorRow) != 0) return Fail(doc, kQelEngineFailed);
      page->outRead = 0;
      // The row just written becomes the one above the next.
      std::swap(page->priorRow, page->currentRow);
    }
  }
  return static_cast<int32_t>(page->idatLength - idatBefore);
}
