// CRC-32 of chunk types and data, in the reflected table form of PNG
// (polynomial 0xEDB88320).
#pragma once

#include <cstdint>

// Folds count bytes into a running CRC. Nothing is inverted: a chunk's CRC
// starts at 0xFFFFFFFF and is complemented before it is written. A count of 0
// or less leaves the CRC as it is.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, int32_t count);
