// The tag sets of pages: for reading, the tags that describe the image just
// parsed; for writing, empty tags for the host to fill.
#pragma once

#include <cstdint>

#include "driver/qelpng.h"
#include "png/png_page.h"

// Adds to the page's set, in order: 2319, 262, 258, 277, 256, 257, 259, 274,
// and 282 and 283 when both resolutions are non-zero, then 338 when the rows
// hold alpha, from what the header reader planned (read_layout.h). -1 when a
// tag cannot be made; the tag library's code.
int32_t BuildReadingTags(PngDocument* doc, PngPage* page);

// Makes sure the page's set holds 2319, 320, 262, 258, 256, 257, 259, 274,
// 277, 282 and 283, each taken unchanged when already there, and keeps the
// handles the writer reads. -1 when a tag cannot be made; the library's code.
int32_t BuildWritingTags(PngPage* page);

// Clears bit 2 of every tag's flag word, from the last tag to the first.
void ClearChangedFlags(TagSet tags);
