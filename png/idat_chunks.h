// Finding the IDAT chunk that continues the image data.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Reads the CRC that ends the current IDAT chunk and the next chunk's header.
// An IDAT header gives idatRemaining its length. Another chunk is skipped and
// the walk goes on; when the file holds no further chunk, noMoreChunks is set
// and idatRemaining stays 0. 0, or -4453 for a length above 2^31 - 1.
int32_t NextIdatChunk(PngPage* page);
