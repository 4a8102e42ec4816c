#include "png/row_filter_sse2.h"

#if defined(QEL_FILTER_SSE2)

#include <emmintrin.h>

#include "png/row_filter_scalar.h"
#include "png/unfilter.h"

// Where the build does not assume SSE2, only the functions from here on use
// it, and they run only after Sse2Usable has said yes.
#if !defined(__SSE2__)
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

namespace {

__m128i Load16(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
void Store16(uint8_t* at, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes); }

// Paeth on eight bytes widened to 16-bit lanes: with p = a + b - c, the
// distances are |b - c|, |a - c| and |a + b - 2c|; a wins ties, then b.
__m128i PaethLanes(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
  const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
  const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
  const __m128i abc = _mm_add_epi16(bc, ac);
  const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i notB = _mm_cmpgt_epi16(pb, pc);
  const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
  return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}

// The predictors of the sixteen bytes at i (i at least one pixel into the
// row, except for Up, which has no left).
template <uint8_t kType>
__m128i Predict(const uint8_t* prior, const uint8_t* row, int32_t i, int32_t bytesPerPixel) {
  if constexpr (kType == kFilterUp) {
    return Load16(prior + i);
  } else if constexpr (kType == kFilterSub) {
    return Load16(row + i - bytesPerPixel);
  } else if constexpr (kType == kFilterAverage) {
    // avg_epu8 rounds up; the PNG mean rounds down, one less where a + b is odd.
    const __m128i a = Load16(row + i - bytesPerPixel), b = Load16(prior + i);
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
  } else {
    static_assert(kType == kFilterPaeth);
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = Load16(row + i - bytesPerPixel), b = Load16(prior + i), c = Load16(prior + i - bytesPerPixel);
    const __m128i low = PaethLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high = PaethLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(low, high);
  }
}

template <uint8_t kType>
constexpr bool kNeedsLeft = kType != kFilterUp;

template <uint8_t kType>
void FilterLoop(const uint8_t* prior, const uint8_t* row, uint8_t* out, int32_t length, int32_t bytesPerPixel) {
  const int32_t first = kNeedsLeft<kType> ? bytesPerPixel : 0;
  FilterRowScalar(prior, row, out, kType, 0, first < length ? first : length, bytesPerPixel);
  int32_t i = first;
  for (; i + 16 <= length; i += 16)
    Store16(out + i, _mm_sub_epi8(Load16(row + i), Predict<kType>(prior, row, i, bytesPerPixel)));
  if (i < length) FilterRowScalar(prior, row, out, kType, i, length, bytesPerPixel);
}

// The magnitudes of signed bytes are min(v, -v) read unsigned, 0 to 128;
// their bit lengths are the number of the thresholds 1, 2, 4, ..., 128 that
// they reach, each reached threshold a 1 from a saturating subtraction
// capped at 1. sad_epu8 against zero adds eight lengths into each 64-bit half.
__m128i MagnitudeBits(__m128i filtered) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  const __m128i magnitude = _mm_min_epu8(filtered, _mm_sub_epi8(zero, filtered));
  __m128i bits = _mm_min_epu8(magnitude, one);
#pragma GCC unroll 7
  for (int shift = 1; shift < 8; ++shift)
    bits = _mm_add_epi8(bits, _mm_min_epu8(_mm_subs_epu8(magnitude, _mm_set1_epi8(static_cast<char>((1 << shift) - 1))), one));
  return bits;
}

inline uint64_t Total(__m128i sums) {
  return static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
}
template <uint8_t kType>
uint64_t ScoreLoop(const uint8_t* prior, const uint8_t* row, int32_t length, int32_t bytesPerPixel) {
  const int32_t first = kNeedsLeft<kType> ? bytesPerPixel : 0;
  uint64_t sum = FilterScoreScalar(prior, row, kType, 0, first < length ? first : length, bytesPerPixel);
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  int32_t i = first;
  for (; i + 16 <= length; i += 16) {
    const __m128i filtered = _mm_sub_epi8(Load16(row + i), Predict<kType>(prior, row, i, bytesPerPixel));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(MagnitudeBits(filtered), zero));
  }
  sum += Total(sums);
  if (i < length) sum += FilterScoreScalar(prior, row, kType, i, length, bytesPerPixel);
  return sum;
}

}  // namespace

void FilterRowSse2(const uint8_t* prior, const uint8_t* row, uint8_t* out, uint8_t filterType, int32_t length,
                   int32_t bytesPerPixel) {
  switch (filterType) {
    case kFilterSub: return FilterLoop<kFilterSub>(prior, row, out, length, bytesPerPixel);
    case kFilterUp: return FilterLoop<kFilterUp>(prior, row, out, length, bytesPerPixel);
    case kFilterAverage: return FilterLoop<kFilterAverage>(prior, row, out, length, bytesPerPixel);
    case kFilterPaeth: return FilterLoop<kFilterPaeth>(prior, row, out, length, bytesPerPixel);
    default: return FilterRowScalar(prior, row, out, filterType, 0, length, bytesPerPixel);
  }
}

uint64_t FilterScoreSse2(const uint8_t* prior, const uint8_t* row, uint8_t filterType, int32_t length,
                         int32_t bytesPerPixel) {
  switch (filterType) {
    case kFilterSub: return ScoreLoop<kFilterSub>(prior, row, length, bytesPerPixel);
    case kFilterUp: return ScoreLoop<kFilterUp>(prior, row, length, bytesPerPixel);
    case kFilterAverage: return ScoreLoop<kFilterAverage>(prior, row, length, bytesPerPixel);
    case kFilterPaeth: return ScoreLoop<kFilterPaeth>(prior, row, length, bytesPerPixel);
    default: {
      // None scores the row itself: the same loop with a predictor of 0.
      const __m128i zero = _mm_setzero_si128();
      __m128i sums = zero;
      int32_t i = 0;
      for (; i + 16 <= length; i += 16) sums = _mm_add_epi64(sums, _mm_sad_epu8(MagnitudeBits(Load16(row + i)), zero));
      return Total(sums) + FilterScoreScalar(prior, row, kFilterNone, i, length, bytesPerPixel);
    }
  }
}

#if !defined(__SSE2__)
#pragma GCC pop_options
#endif

#endif
