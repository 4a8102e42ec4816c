// The scanline decoder of a page opened for reading: the unfiltered rows, in
// requests of any size, stopping anywhere inside a row and resuming there.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Makes the decoder ready to read the image data from its start, once the
// page has its engine: at the open, and again when the page is rewound. With
// the page's checks on, the CRC of every IDAT chunk is compared as its end is
// read, and the engine checks the zlib stream's Adler-32.
void StartReadingImageData(PngPage* page);

// Bytes delivered into buffer (count of them unless the data end), or -1 with
// the document's lastError set. With the checks on, a damaged IDAT chunk fails
// the request that reads its end (-4453), and a zlib stream whose Adler-32
// disagrees fails the request that reaches it (-1); the request that delivers
// the image's last row reads on to the end of the stream, so that its check
// comes before the host has all the rows (-4522 when the stream stops short).
int32_t PngReadRows(PngPage* page, void* buffer, int32_t count);
