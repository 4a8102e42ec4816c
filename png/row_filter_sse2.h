// FilterRow and FilterScore with SSE2, sixteen bytes at a time: filtering
// reads only the host's bytes, so every byte of a block is predicted at once.
// Built on x86 only, where UnfilterSse2 is; the 32-bit build runs it only
// once Sse2Usable has said yes.
#pragma once

#include <cstdint>

#include "png/unfilter_sse2.h"

#if defined(QEL_UNFILTER_SSE2)
#define QEL_FILTER_SSE2 1

// The whole row, as FilterRow and FilterScore do it.
void FilterRowSse2(const uint8_t* prior, const uint8_t* row, uint8_t* out, uint8_t filterType, int32_t length,
                   int32_t bytesPerPixel);
uint64_t FilterScoreSse2(const uint8_t* prior, const uint8_t* row, uint8_t filterType, int32_t length,
                         int32_t bytesPerPixel);
#endif
