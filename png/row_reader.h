// Moving inflated bytes through the row buffers to the host: each row is
// gathered, unfiltered and then delivered, with alpha samples dropped.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Delivers to *destination, advancing it and lowering *remaining, until
// *remaining is 0 or every inflated byte has been used and no finished row
// waits. 0, or -1 with lastError -4453 for a filter type above 4.
int32_t ReadRows(PngPage* page, uint8_t** destination, int32_t* remaining);
