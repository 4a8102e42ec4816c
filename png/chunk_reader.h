// Reading a chunk as the reader walks the file: its header, then its data,
// each piece folded into the chunk's CRC as it is read, then the stored CRC
// that ends it, compared with the CRC of what was read. No chunk is held
// whole: the data goes where the caller puts it, in pieces of its choosing.
//
// What a damaged chunk means is the caller's to say. The reader's rule, when
// its checks are on: a chunk the image cannot do without (IHDR, PLTE, IDAT,
// tRNS when its transparency is used) refuses the image with -4453
// (EndNeededChunk); any other chunk is ignored, as if it were not there.
#pragma once

#include <cstdint>

#include "png/png_document.h"

// A chunk being read: its length and type from the header, and the CRC of
// its type and of the data read so far.
struct Chunk {
  uint32_t length;
  uint32_t type;
  uint32_t crc;
};

// Where the CRC of a chunk of this type starts: its type bytes folded in.
uint32_t ChunkCrcOfType(uint32_t type);

// Reads a chunk's length and type (8 bytes) and starts its CRC: 0, or
// DocReadExact's failure (-4415).
int32_t ReadChunkHeader(PngDocument* doc, Chunk* chunk);

// Reads count bytes of the chunk's data and folds them into its CRC: 0, or
// DocReadExact's failure (-4415), which leaves the CRC as it was.
int32_t ReadChunkData(PngDocument* doc, Chunk* chunk, void* data, uint16_t count);

// Reads the 4 bytes that end the chunk: 0, or DocReadExact's failure (-4415).
// *intact tells whether they are the CRC of the type and data read.
int32_t ReadChunkCrc(PngDocument* doc, const Chunk& chunk, bool* intact);

// The end of a chunk the image cannot do without: its CRC read and, when
// check is set, compared. 0; -4453 when it is not the chunk's; -4415 when it
// cannot be read.
int32_t EndNeededChunk(PngDocument* doc, const Chunk& chunk, bool check);
