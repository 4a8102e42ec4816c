// The header chunks of a written image, made from the page's tags: IHDR,
// PLTE for palette images, pHYs when both resolutions can be read.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Reads tags 256, 257, 258, 277 and 262 into the document and the page,
// chooses the colour type and writes IHDR. A combination that PNG does not
// allow is refused with -4453 before any byte is written; a tag that cannot
// be read answers the tag library's code.
int32_t WriteIhdr(PngDocument* doc, PngPage* page);
// PLTE of 2^bits entries from the colour map tag, for colour type 3 only.
int32_t WritePlte(PngDocument* doc, PngPage* page);
// pHYs in pixels per metre from tags 282 and 283 (taken as per inch). Writes
// nothing, and answers 0, when either resolution cannot be read; a failed
// write answers its code.
int32_t WritePhys(PngDocument* doc, PngPage* page);
