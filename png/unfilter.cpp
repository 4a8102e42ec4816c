/*
 * Sends each row to the SSE2 loops where they are built, usable and willing, otherwise to the
 * plain ones.
 */
#include "png/unfilter.h"

#include "png/unfilter_scalar.h"
#include "png/unfilter_sse2.h"

void Unfilter(const uint8_t* prior, uint8_t* current, uint8_t filterType, int32_t length, int32_t bytesPerPixel) {
  UnfilterInto(prior, current, current, filterType, length, bytesPerPixel);
}

void UnfilterInto(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t length,
                  int32_t bytesPerPixel) {
#if defined(QEL_UNFILTER_SSE2)
  // UnfilterSse2 answers false before it writes a byte, as for Average at 2 bytes per pixel, so
  // the plain loops still find the filtered bytes intact, even in place.
  if (Sse2Usable() && UnfilterSse2(prior, filtered, out, filterType, length, bytesPerPixel)) return;
#endif
  UnfilterScalar(prior, filtered, out, filterType, length, bytesPerPixel);
}
