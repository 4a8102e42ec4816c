// The ways of folding bytes into a CRC-32, all giving the CRC that
// Crc32Update gives: PNG's table a byte at a time; eight tables, eight bytes
// a step (slicing by eight); and carry-less multiplication, 64 bytes a step
// in SSE registers or 256 in AVX-512 ones, where the processor has it.
// Crc32Update picks the fastest this processor runs; the tests call each in
// turn.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32ByTable(uint32_t crc, const uint8_t* bytes, size_t count);
uint32_t Crc32Sliced(uint32_t crc, const uint8_t* bytes, size_t count);

#if defined(__i386__) || defined(__x86_64__)
#define QEL_CRC32_FOLDED 1
// Only where the processor has PCLMULQDQ and SSE4.1 (Crc32FoldedUsable).
uint32_t Crc32Folded(uint32_t crc, const uint8_t* bytes, size_t count);
bool Crc32FoldedUsable();
// Only where the processor has AVX-512 and VPCLMULQDQ as well.
#define QEL_CRC32_FOLDED_WIDE 1
uint32_t Crc32FoldedWide(uint32_t crc, const uint8_t* bytes, size_t count);
bool Crc32FoldedWideUsable();
#endif
