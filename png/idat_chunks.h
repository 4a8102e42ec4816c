// Finding the IDAT chunk that continues the image data.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Reads the CRC that ends the current IDAT chunk and the next chunk's header.
// An IDAT header gives idatRemaining its length. Another chunk is skipped and
// the walk goes on. When the file holds no further chunk, or a header whose
// length no PNG chunk can have (a damaged chunk after the image data, which is
// never meant to be read), noMoreChunks is set and idatRemaining stays 0; the
// damaged header leaves -4453 in dataEndCode for a request the data cannot
// satisfy. readPos follows each step that succeeded. 0; or, with readPos where
// the failed step began, -4415 when the file should hold the 12 bytes but the
// read does not give them, -4517 when a skip does not land where asked.
int32_t NextIdatChunk(PngPage* page);
