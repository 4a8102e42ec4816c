// Moving inflated bytes through the row buffers to the host: each row is
// gathered, unfiltered and then delivered, as stored or converted by the
// page's transform. The rows of an interlaced image are rebuilt pass by
// pass; those of passes 1 to 6 go to the held even rows, and the rows of the
// image are delivered in order once the even rows are complete.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Delivers to *destination, advancing it and lowering *remaining, until
// *remaining is 0 or every inflated byte has been used and no finished row
// waits. 0, or -1 with lastError -4453 for a filter type above 4.
int32_t ReadRows(PngPage* page, uint8_t** destination, int32_t* remaining);

// The pass state of a page before its first row: the first pass, the first
// row of the image next, the length of the rows rebuilt first.
void ResetRowProgress(PngPage* page);

// A finished row waits to be delivered, or a held even row of an interlaced
// image is next: rows remain for the host without another inflated byte.
bool RowsWaiting(const PngPage* page);
