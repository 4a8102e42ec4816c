#include "png/unfilter_sse2.h"

#if defined(QEL_UNFILTER_SSE2)

#include <emmintrin.h>

#include <cstring>

#include "png/unfilter.h"

namespace {

// A pixel of 3 or 4 bytes, in and out of the low lanes of a register. A
// 3-byte pixel is loaded with the byte after it, except at the end of the
// row, where nothing beyond the row may be touched: loading it through a
// word put together byte by byte would stall on every pixel.
template <int kBpp>
__m128i LoadPixel(const uint8_t* at, bool last) {
  int32_t word = 0;
  if (kBpp == 4 || !last)
    std::memcpy(&word, at, 4);
  else
    std::memcpy(&word, at, 3);
  return _mm_cvtsi32_si128(word);
}

template <int kBpp>
void StorePixel(uint8_t* at, __m128i pixel) {
  const int32_t word = _mm_cvtsi128_si32(pixel);
  std::memcpy(at, &word, kBpp);
}

__m128i Widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
__m128i Narrow(__m128i lanes) { return _mm_packus_epi16(lanes, lanes); }
__m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }
__m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <int kBpp>
void Sub(uint8_t* row, int32_t pixels) {
  __m128i left = _mm_setzero_si128();
  for (int32_t i = 0; i < pixels * kBpp; i += kBpp) {
    left = _mm_add_epi8(LoadPixel<kBpp>(row + i, i + kBpp == pixels * kBpp), left);
    StorePixel<kBpp>(row + i, left);
  }
}

template <int kBpp>
void Average(const uint8_t* prior, uint8_t* row, int32_t pixels) {
  __m128i left = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  for (int32_t i = 0; i < pixels * kBpp; i += kBpp) {
    const bool last = i + kBpp == pixels * kBpp;
    const __m128i up = LoadPixel<kBpp>(prior + i, last);
    // avg_epu8 rounds up; the filter rounds down.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
    left = _mm_add_epi8(LoadPixel<kBpp>(row + i, last), mean);
    StorePixel<kBpp>(row + i, left);
  }
}

// The predictor of PaethPredictor, lane by lane: the smallest distance
// wins, ties going to left, then up.
template <int kBpp>
void Paeth(const uint8_t* prior, uint8_t* row, int32_t pixels) {
  __m128i left = _mm_setzero_si128(), upperLeft = _mm_setzero_si128();
  for (int32_t i = 0; i < pixels * kBpp; i += kBpp) {
    const bool last = i + kBpp == pixels * kBpp;
    const __m128i up = Widen(LoadPixel<kBpp>(prior + i, last));
    const __m128i fromUp = _mm_sub_epi16(up, upperLeft), fromLeft = _mm_sub_epi16(left, upperLeft);
    const __m128i pa = Abs16(fromUp), pb = Abs16(fromLeft), pc = Abs16(_mm_add_epi16(fromUp, fromLeft));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i nearest =
        Select(_mm_cmpeq_epi16(smallest, pa), left, Select(_mm_cmpeq_epi16(smallest, pb), up, upperLeft));
    const __m128i value = _mm_add_epi8(LoadPixel<kBpp>(row + i, last), Narrow(nearest));
    StorePixel<kBpp>(row + i, value);
    left = Widen(value);
    upperLeft = up;
  }
}

template <int kBpp>
bool UnfilterPixels(const uint8_t* prior, uint8_t* row, uint8_t filterType, int32_t pixels) {
  switch (filterType) {
    case kFilterSub: Sub<kBpp>(row, pixels); return true;
    case kFilterAverage: Average<kBpp>(prior, row, pixels); return true;
    case kFilterPaeth: Paeth<kBpp>(prior, row, pixels); return true;
    default: return false;
  }
}

}  // namespace

bool UnfilterSse2(const uint8_t* prior, uint8_t* current, uint8_t filterType, int32_t length, int32_t bytesPerPixel) {
  // Rows of whole pixels only: RGB at 4 bits, whose rows can end inside a
  // pixel, takes the plain loops.
  if ((bytesPerPixel != 3 && bytesPerPixel != 4) || length % bytesPerPixel != 0) return false;
  return bytesPerPixel == 3 ? UnfilterPixels<3>(prior, current, filterType, length / 3)
                            : UnfilterPixels<4>(prior, current, filterType, length / 4);
}

#endif
