// Every byte of a PNG file passes through these four operations on the
// document. They call the document's stream functions on its stream and keep
// streamPos and fileSize up to date, so that the reader and the writer can
// remember positions and tell where the data ends without asking the stream.
#pragma once

#include <cstdint>

#include "png/png_document.h"

// 0, or -4512 when the stream refuses the write; then streamPos is -1 and
// fileSize unchanged. A write that ends beyond fileSize raises it.
int32_t DocWrite(PngDocument* doc, const void* bytes, uint16_t count);
// Folds the bytes into *crc first, whether or not the write then succeeds.
int32_t DocWriteCrc(PngDocument* doc, const void* bytes, uint16_t count, uint32_t* crc);
// 0 when exactly count bytes were read; -4415 for fewer or a failed read.
// streamPos advances by the bytes actually read.
int32_t DocReadExact(PngDocument* doc, void* buffer, uint16_t count);
// The seek function's answer, which also becomes streamPos, failures included.
// Origins: 0 from the start, 1 from the current position, 2 from the end.
int32_t DocSeek(PngDocument* doc, int32_t offset, int32_t origin);
