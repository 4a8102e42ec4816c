// The PNG writer of a page opened for writing: the header chunks on the first
// call, then rows of any size through the deflate engine into one IDAT chunk.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Compressed bytes added to the IDAT chunk by this call, or a negative code
// with the document's lastError set.
int32_t PngWriteRows(PngPage* page, const void* data, int32_t count);
