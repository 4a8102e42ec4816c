#include "png/row_filter.h"

#include "png/row_filter_scalar.h"
#include "png/row_filter_sse2.h"

void FilterRow(const uint8_t* prior, const uint8_t* row, uint8_t* out, uint8_t filterType, int32_t length,
               int32_t bytesPerPixel) {
#if defined(QEL_FILTER_SSE2)
  if (Sse2Usable()) return FilterRowSse2(prior, row, out, filterType, length, bytesPerPixel);
#endif
  FilterRowScalar(prior, row, out, filterType, 0, length, bytesPerPixel);
}

uint64_t FilterScore(const uint8_t* prior, const uint8_t* row, uint8_t filterType, int32_t length,
                     int32_t bytesPerPixel) {
#if defined(QEL_FILTER_SSE2)
  if (Sse2Usable()) return FilterScoreSse2(prior, row, filterType, length, bytesPerPixel);
#endif
  return FilterScoreScalar(prior, row, filterType, 0, length, bytesPerPixel);
}

uint8_t ChooseRowFilter(const uint8_t* prior, const uint8_t* row, int32_t length, int32_t bytesPerPixel) {
  uint8_t best = kFilterNone;
  uint64_t bestScore = FilterScore(prior, row, kFilterNone, length, bytesPerPixel);
  for (uint8_t type = kFilterSub; type <= kFilterPaeth; ++type) {
    const uint64_t score = FilterScore(prior, row, type, length, bytesPerPixel);
    if (score < bestScore) best = type, bestScore = score;
  }
  return best;
}
