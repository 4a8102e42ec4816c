#include "png/row_reader.h"

#include <cstring>
#include <utility>

#include "png/unfilter.h"
#include "support/error_codes.h"

namespace {

constexpr int32_t kAlphaSkip = 3;  // alphaPhase: the next byte is an alpha sample

// Grey with alpha keeps the first byte of each pair, RGB with alpha the first
// three of each four. Alpha is dropped byte by byte, which is exact at bit
// depth 8, the only depth the header reader lets through with alpha.
void DeliverDroppingAlpha(PngPage* page, uint8_t** destination, int32_t* remaining) {
  const uint8_t* from = page->currentRow + (page->rowBytes - page->rowPending);
  const int32_t step = page->samplesPerPixel == 2 ? kAlphaSkip : 1;
  uint8_t* to = *destination;
  while (*remaining > 0 && page->rowPending > 0) {
    if (page->alphaPhase == kAlphaSkip) {
      page->alphaPhase = 0;
    } else {
      *to++ = *from;
      --*remaining;
      page->alphaPhase += step;
    }
    ++from;
    --page->rowPending;
  }
  *destination = to;
}

void Deliver(PngPage* page, uint8_t** destination, int32_t* remaining) {
  if (page->samplesPerPixel == 2 || page->samplesPerPixel == 4) {
    DeliverDroppingAlpha(page, destination, remaining);
  } else {
    const int32_t n = page->rowPending < *remaining ? page->rowPending : *remaining;
    std::memcpy(*destination, page->currentRow + (page->rowBytes - page->rowPending), static_cast<size_t>(n));
    *destination += n;
    *remaining -= n;
    page->rowPending -= n;
  }
  if (page->rowPending == 0) {
    // The finished row becomes the prior row of the next one.
    std::swap(page->priorRow, page->currentRow);
    page->atRowStart = 1;
  }
}

}  // namespace

int32_t ReadRows(PngPage* page, uint8_t** destination, int32_t* remaining) {
  while (*remaining > 0) {
    if (page->rowPending > 0) {
      Deliver(page, destination, remaining);
      continue;
    }
    if (page->outRead >= page->outAvail) return 0;  // more inflated bytes are needed
    if (page->atRowStart) {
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
    if (page->rowFill == 0 && available >= page->rowBytes) {
      // The whole row is inflated already: it is rebuilt from there into the
      // row buffer, and that is its one copy there.
      UnfilterInto(page->priorRow, inflated, page->currentRow, page->filterType, page->rowBytes,
                   page->samplesPerPixel);
      page->rowFill = page->rowBytes;
      page->outRead += page->rowBytes;
    } else {
      const int32_t n = page->rowBytes - page->rowFill < available ? page->rowBytes - page->rowFill : available;
      std::memcpy(page->currentRow + page->rowFill, inflated, static_cast<size_t>(n));
      page->rowFill += n;
      page->outRead += n;
      if (page->rowFill < page->rowBytes) continue;
      Unfilter(page->priorRow, page->currentRow, page->filterType, page->rowBytes, page->samplesPerPixel);
    }
    page->alphaPhase = 0;
    page->rowPending = page->rowBytes;
  }
  return 0;
}
