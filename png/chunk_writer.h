// Writing a chunk: its length and type (outside the CRC), its data in as many
// pieces as the writer likes with the running CRC kept in the page, then the
// complemented CRC. Every chunk the writer makes goes through here.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// The 8-byte header of a chunk, big-endian; no CRC is touched.
int32_t WriteChunkHeader(PngDocument* doc, uint32_t length, uint32_t type);
// The header, then page->crc started over the type bytes.
int32_t BeginChunk(PngPage* page, uint32_t length, uint32_t type);
// Data of the chunk begun last, folded into page->crc.
int32_t WriteChunkData(PngPage* page, const void* bytes, uint16_t count);
// The complemented page->crc, big-endian.
int32_t EndChunk(PngPage* page);
// A whole chunk whose data is at hand.
int32_t WriteChunk(PngPage* page, uint32_t type, const void* data, uint16_t length);
