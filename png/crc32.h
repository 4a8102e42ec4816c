// CRC-32 of chunk types and data, in the reflected table form of PNG
// (polynomial 0xEDB88320).
#pragma once

#include <cstdint>

// Folds count bytes into a running CRC. Nothing is inverted: a chunk's CRC
// starts at 0xFFFFFFFF and is complemented before it is written. A count of 0
// or less leaves the CRC as it is. The first call chooses, once for the
// process and whichever thread makes it, the fastest way this processor has
// (crc32_kernels.h); the tables are built by the compiler. Every way gives
// the same CRC.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, int32_t count);
