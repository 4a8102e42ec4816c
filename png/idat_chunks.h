// Finding the IDAT chunk that continues the image data.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Reads the CRC that ends the current IDAT chunk and the next chunk's header.
// With the page's checks on, the CRC is compared with the chunk's type and
// data as FeedEngine read them: -4453 when they differ, -4415 when the file
// ends inside it. An IDAT header gives idatRemaining its length and starts
// its CRC. Another chunk is skipped and the walk goes on; the CRCs of the
// chunks it skips are read and not compared. When the file holds no further chunk, or a header whose
// length no PNG chunk can have (a damaged chunk after the image data, which is
// never meant to be read), noMoreChunks is set and idatRemaining stays 0; the
// damaged header leaves -4453 in dataEndCode for a request the data cannot
// satisfy. readPos follows each step that succeeded. 0; or, with readPos where
// the failed step began, -4415 when the file should hold the 12 bytes but the
// read does not give them, -4517 when a skip does not land where asked.
int32_t NextIdatChunk(PngPage* page);
