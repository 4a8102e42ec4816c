#include "png/row_reader.h"

#include <cstring>
#include <utility>

#include "png/adam7.h"
#include "png/unfilter.h"
#include "png/unfilter_band.h"
#include "support/error_codes.h"

namespace {

int32_t RowBytesOfColumns(const PngPage* page, uint32_t columns) {
  return static_cast<int32_t>((uint64_t{page->stored.bitsPerPixel} * columns + 7) / 8);
}

// A whole row of the image, as stored, becomes the row rowPending counts
// down: itself, or its conversion.
void Offer(PngPage* page, const uint8_t* row) {
  if (page->transform.convert) {
    page->transform.convert(page->transform, row, page->deliveredRow, page->stored.width);
    row = page->deliveredRow;
  }
  page->pendingRow = row;
  page->rowPending = page->delivered.rowBytes;
}

void Deliver(PngPage* page, uint8_t** destination, int32_t* remaining) {
  const int32_t n = page->rowPending < *remaining ? page->rowPending : *remaining;
  std::memcpy(*destination, page->pendingRow + (page->delivered.rowBytes - page->rowPending), static_cast<size_t>(n));
  *destination += n;
  *remaining -= n;
  page->rowPending -= n;
}

// The next row of the passes, or the next pass with any rows, whose rows are
// filtered from a prior row of zeros again.
void NextPassRow(PngPage* page) {
  if (++page->passRow < PassRows(page->pass, page->stored.height)) return;
  page->passRow = 0;
  do {
    if (++page->pass == kAdam7Passes) return;
  } while (PassColumns(page->pass, page->stored.width) == 0 || PassRows(page->pass, page->stored.height) == 0);
  page->passRowBytes = RowBytesOfColumns(page, PassColumns(page->pass, page->stored.width));
  std::memset(page->priorRow, 0, static_cast<size_t>(page->passRowBytes));
}

// A rebuilt row goes out: offered, or into the even rows of an interlaced
// image; the next row starts.
void RowOut(PngPage* page, const uint8_t* row) {
  page->atRowStart = 1;
  if (!page->stored.interlaced) {
    Offer(page, row);
    return;
  }
  if (page->pass == kAdam7LastPass) {
    // Pass 7's rows are the odd rows of the image, whole.
    Offer(page, row);
    ++page->nextRow;
  } else {
    const Adam7Pass& p = kAdam7[page->pass];
    const uint32_t imageRow = p.firstRow + page->passRow * p.rowStep;
    ScatterPassRow(page->pass, row, PassColumns(page->pass, page->stored.width), page->stored.bitsPerPixel,
                   page->evenRows + size_t{imageRow / 2} * static_cast<uint32_t>(page->rowBytes));
  }
  NextPassRow(page);
}

// currentRow has been rebuilt. It becomes the prior row of the next one at
// once: the next row is gathered into the other buffer only once this one
// has been delivered, so it stays intact while rowPending counts it down.
void RowRebuilt(PngPage* page) {
  const uint8_t* row = page->currentRow;
  std::swap(page->priorRow, page->currentRow);
  RowOut(page, row);
}

// Rows that go straight to the host: whole rows already inflated, of an
// image not interlaced and delivered as stored, each rebuilt in the host's
// buffer from the one before it there, which saves a copy of every row. The
// last of them is copied into priorRow once the rows leave this way or the
// request ends (the host owns its buffer between requests).
struct RowsInHost {
  const uint8_t* last = nullptr;  // the row rebuilt last in the host's buffer, if the last row went there

  // Whether `rows` whole rows go to the host as stored, and it has room for them.
  static bool Take(const PngPage* page, int32_t rows, int32_t remaining) {
    const int32_t rowBytes = page->passRowBytes;
    return !page->stored.interlaced && !page->transform.convert && page->delivered.rowBytes == rowBytes &&
           remaining / rowBytes >= rows;
  }
  static bool Fit(const PngPage* page, int32_t available, int32_t remaining) {
    return page->rowFill == 0 && available >= page->passRowBytes && Take(page, 1, remaining);
  }
  const uint8_t* Prior(const PngPage* page) const { return last ? last : page->priorRow; }
  // priorRow holds the row before the next one again.
  void Settle(PngPage* page) {
    if (!last) return;
    std::memcpy(page->priorRow, last, static_cast<size_t>(page->passRowBytes));
    last = nullptr;
  }
};

// Where the inflated bytes hold several whole rows, each behind its filter
// type byte, and rebuilding them together pays (unfilter_band.h), they are
// rebuilt straight into the host's buffer where they go there as they are
// (RowsInHost), or else in place in outBuffer, and go out from there one by
// one, the last of them copied into priorRow, for the row after them. A band
// ends before a filter type that is not one, which fails as it always has,
// and at the end of an interlaced image's pass.
//
// Rows weighed for a band that would not pay are not weighed again, each
// alone, as the next band's first row: the rows of outBuffer before
// bandWeighedTo go one by one.
bool StartBand(PngPage* page, RowsInHost& inHost, uint8_t** destination, int32_t* remaining) {
  if (page->outRead < page->bandWeighedTo) return false;
  const int32_t length = page->passRowBytes, stride = length + 1;
  int32_t count = (page->outAvail - page->outRead) / stride;
  if (count > kBandRows) count = kBandRows;
  if (page->stored.interlaced) {
    const int64_t passRowsLeft = int64_t{PassRows(page->pass, page->stored.height)} - page->passRow;
    if (count > passRowsLeft) count = static_cast<int32_t>(passRowsLeft);
  }
  page->bandWeighedTo = page->outRead + count * stride;
  if (!BandCanPayOff(count, length, page->bytesPerPixel)) return false;
  uint8_t types[kBandRows];
  uint8_t* rows[kBandRows];
  for (int32_t k = 0; k < count; ++k) {
    uint8_t* typeByte = page->outBuffer + page->outRead + k * stride;
    if (*typeByte > kFilterPaeth) {
      count = k;
      break;
    }
    types[k] = *typeByte;
    rows[k] = typeByte + 1;
  }
  if (!BandPaysOff(types, count, length, page->bytesPerPixel)) return false;
  if (RowsInHost::Take(page, count, *remaining)) {
    uint8_t* toHost[kBandRows];
    for (int32_t k = 0; k < count; ++k) toHost[k] = *destination + k * length;
    UnfilterBandInto(inHost.Prior(page), rows, toHost, types, count, length, page->bytesPerPixel);
    inHost.last = toHost[count - 1];
    *destination += count * length;
    *remaining -= count * length;
    page->outRead += count * stride;
    return true;
  }
  UnfilterBand(inHost.Prior(page), rows, types, count, length, page->bytesPerPixel);
  std::memcpy(page->priorRow, rows[count - 1], static_cast<size_t>(length));
  inHost.last = nullptr;
  page->bandRows = count;
  return true;
}

void NextBandRow(PngPage* page) {
  const uint8_t* row = page->outBuffer + page->outRead + 1;
  page->outRead += 1 + page->passRowBytes;
  --page->bandRows;
  RowOut(page, row);
}

bool HeldRowNext(const PngPage* page) {
  return page->stored.interlaced && page->pass >= kAdam7LastPass && page->nextRow < page->stored.height &&
         page->nextRow % 2 == 0;
}

// An interlaced image whose even rows are complete: true when the next row
// of the image is one of them, now offered, or when every row is out (the
// inflated bytes that follow are then passed over); false when pass 7 must
// give the next row.
bool OfferHeldRow(PngPage* page) {
  if (page->nextRow >= page->stored.height) {
    page->outRead = page->outAvail;
    return true;
  }
  if (page->nextRow % 2 != 0) return false;
  Offer(page, page->evenRows + size_t{page->nextRow / 2} * static_cast<uint32_t>(page->rowBytes));
  ++page->nextRow;
  return true;
}

int32_t RowsThrough(PngPage* page, uint8_t** destination, int32_t* remaining, RowsInHost& inHost) {
  while (*remaining > 0) {
    if (page->rowPending > 0) {
      Deliver(page, destination, remaining);
      continue;
    }
    if (page->stored.interlaced && page->pass >= kAdam7LastPass && OfferHeldRow(page)) {
      if (page->rowPending == 0) return 0;  // every row is out
      continue;
    }
    if (page->bandRows > 0) {
      NextBandRow(page);
      continue;
    }
    if (page->outRead >= page->outAvail) return 0;  // more inflated bytes are needed
    if (page->atRowStart) {
      if (StartBand(page, inHost, destination, remaining)) continue;
      const uint8_t filterType = page->outBuffer[page->outRead++];
      if (filterType > kFilterPaeth) {
        page->filterType = 0;
        page->document->lastError = kQelNotPng;
        return -1;
      }
      page->filterType = filterType;
      page->atRowStart = 0;
      page->rowFill = 0;
      continue;
    }
    const uint8_t* inflated = page->outBuffer + page->outRead;
    const int32_t available = page->outAvail - page->outRead;
    const int32_t rowBytes = page->passRowBytes;
    if (RowsInHost::Fit(page, available, *remaining)) {
      UnfilterInto(inHost.Prior(page), inflated, *destination, page->filterType, rowBytes,
                   page->bytesPerPixel);
      inHost.last = *destination;
      *destination += rowBytes;
      *remaining -= rowBytes;
      page->outRead += rowBytes;
      page->atRowStart = 1;
      continue;
    }
    inHost.Settle(page);
    if (page->rowFill == 0 && available >= rowBytes) {
      // The whole row is inflated already: it is rebuilt from there into the
      // row buffer, and that is its one copy there.
      UnfilterInto(page->priorRow, inflated, page->currentRow, page->filterType, rowBytes, page->bytesPerPixel);
      page->rowFill = rowBytes;
      page->outRead += rowBytes;
    } else {
      const int32_t n = rowBytes - page->rowFill < available ? rowBytes - page->rowFill : available;
      std::memcpy(page->currentRow + page->rowFill, inflated, static_cast<size_t>(n));
      page->rowFill += n;
      page->outRead += n;
      if (page->rowFill < rowBytes) continue;
      Unfilter(page->priorRow, page->currentRow, page->filterType, rowBytes, page->bytesPerPixel);
    }
    RowRebuilt(page);
  }
  return 0;
}

}  // namespace

int32_t ReadRows(PngPage* page, uint8_t** destination, int32_t* remaining) {
  RowsInHost inHost;
  const int32_t status = RowsThrough(page, destination, remaining, inHost);
  inHost.Settle(page);
  return status;
}

void ResetRowProgress(PngPage* page) {
  page->bandRows = 0;
  page->bandWeighedTo = 0;
  page->pass = 0;
  page->passRow = 0;
  page->nextRow = 0;
  page->pendingRow = nullptr;
  page->passRowBytes = RowBytesOfColumns(
      page, page->stored.interlaced ? PassColumns(0, page->stored.width) : page->stored.width);
}

bool RowsWaiting(const PngPage* page) { return page->rowPending > 0 || HeldRowNext(page); }
