// Sub, Average and Paeth on rows of 3- and 4-byte pixels with SSE2, one
// pixel per step in 16-bit lanes: the pixels of a row depend on each other,
// but the bytes of one pixel do not. Compiled only where SSE2 is there
// (always on x86-64); other builds use the plain loops alone.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#define QEL_UNFILTER_SSE2 1

// True when the row was unfiltered here; false for a filter type or pixel
// size this path does not take.
bool UnfilterSse2(const uint8_t* prior, uint8_t* current, uint8_t filterType, int32_t length, int32_t bytesPerPixel);
#endif
