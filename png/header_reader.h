// The header reader: parses a PNG file from IHDR to the first IDAT chunk, and
// decides which files the driver reads at all (non-interlaced, bit depth 1, 4
// or 8, colour types 0, 2, 3, 4 and 6).
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Fills the document's image header, the page's colour map tag (from PLTE) and
// resolutions (from pHYs), and the position and length of the first IDAT
// chunk's data. On success the stream is at dataStart. Codes: -4415 (the file
// ends, or a read fails, too early), -4453 (not a PNG file the driver reads;
// with the page's checks on, also an IHDR or PLTE whose CRC is not its data's),
// -15001 (bit depth), -1 (the colour map tag cannot be made), the tag
// library's code. With the checks on a pHYs whose CRC is wrong is ignored.
int32_t ReadHeader(PngDocument* doc, PngPage* page);

// The most entries PNG allows a palette.
constexpr uint32_t kPaletteEntriesLimit = 256;
