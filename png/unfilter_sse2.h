// Unfilter with SSE2: Up and Sub a block of twelve or sixteen bytes at a time,
// Average and Paeth on pixels of 3 to 8 bytes one pixel per step, with all
// its bytes in one register. Built on x86 only; the 64-bit build always has
// SSE2, and the 32-bit one asks the processor once, so that the driver still
// runs on one without.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(__i386__)
#define QEL_UNFILTER_SSE2 1

// Whether this processor runs the SSE2 paths.
bool Sse2Usable();

// True when the row was unfiltered here (as UnfilterInto does); false for a
// filter type or pixel size that the plain loops do as well.
bool UnfilterSse2(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t length,
                  int32_t bytesPerPixel);

// Two or three rows one after the other, each Average or Paeth, rebuilt in
// place side by side, each on the one before: true when done here; false for
// other filter types and counts, and for pixels of 1 or 2 bytes.
constexpr int32_t kSideBySideRows = 3;
bool UnfilterRowsSse2(const uint8_t* prior, uint8_t* const* rows, const uint8_t* types, int32_t count, int32_t length,
                      int32_t bytesPerPixel);
// The same from filtered[k] into rows[k], which is filtered[k] itself or
// overlaps no row.
bool UnfilterRowsSse2(const uint8_t* prior, const uint8_t* const* filtered, uint8_t* const* rows, const uint8_t* types,
                      int32_t count, int32_t length, int32_t bytesPerPixel);
#endif
