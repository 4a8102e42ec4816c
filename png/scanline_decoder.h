// The scanline decoder of a page opened for reading: the unfiltered rows, in
// requests of any size, stopping anywhere inside a row and resuming there.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Bytes delivered into buffer (count of them unless the data end), or -1 with
// the document's lastError set.
int32_t PngReadRows(PngPage* page, void* buffer, int32_t count);
