#include "png/unfilter_sse2.h"

#if defined(QEL_UNFILTER_SSE2)

#include <emmintrin.h>
#if !defined(__SSE2__)
#include <cpuid.h>
#endif

#include <cstring>

#include "png/unfilter.h"
#include "png/unfilter_scalar.h"

bool Sse2Usable() {
#if defined(__SSE2__)
  return true;
#else
  static const bool usable = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
  }();
  return usable;
#endif
}

// Where the build does not assume SSE2, only the functions from here on use
// it, and they run only after Sse2Usable has said yes.
#if !defined(__SSE2__)
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

namespace {

__m128i Load16(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
void Store16(uint8_t* at, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes); }

// A pixel in the low bytes of a register. A pixel of 3 or 6 bytes is loaded
// with the 1 or 2 bytes after it, which ride along in lanes of their own and
// are never stored: the loops take a pixel only while the wider load stays
// inside the row, and leave the rest of the row to UnfilterTail.
template <int kBpp>
constexpr int32_t kLoadWidth = kBpp == 3 ? 4 : kBpp == 6 ? 8 : kBpp;

template <int kBpp>
__m128i LoadPixel(const uint8_t* at) {
  if constexpr (kBpp <= 4) {
    int32_t word;
    std::memcpy(&word, at, 4);
    return _mm_cvtsi32_si128(word);
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  }
}

template <int kBpp>
void StorePixel(uint8_t* at, __m128i pixel) {
  if constexpr (kBpp == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), pixel);
  } else {
    const int32_t low = _mm_cvtsi128_si32(pixel);
    if constexpr (kBpp == 4) {
      std::memcpy(at, &low, 4);
    } else if constexpr (kBpp == 3) {
      std::memcpy(at, &low, 2);
      at[2] = static_cast<uint8_t>(low >> 16);
    } else {
      static_assert(kBpp == 6);
      const int32_t high = _mm_cvtsi128_si32(_mm_srli_epi64(pixel, 32));
      std::memcpy(at, &low, 4);
      std::memcpy(at + 4, &high, 2);
    }
  }
}

// Up: no chain from byte to byte.
int32_t UpBlocks(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, int32_t length) {
  int32_t i = 0;
  for (; i + 16 <= length; i += 16) Store16(out + i, _mm_add_epi8(Load16(filtered + i), Load16(prior + i)));
  return i;
}

// Sub where pixels tile sixteen bytes: each pixel of a block plus the pixels
// before it in the block, in log2(16 / kBpp) shifted adds, then plus the last
// pixel of the row so far. That carry goes on by one add per block.
template <int kBpp>
__m128i SumsWithinBlock(__m128i v) {
  v = _mm_add_epi8(v, _mm_slli_si128(v, kBpp));
  if constexpr (kBpp * 2 < 16) v = _mm_add_epi8(v, _mm_slli_si128(v, kBpp * 2));
  if constexpr (kBpp * 4 < 16) v = _mm_add_epi8(v, _mm_slli_si128(v, kBpp * 4));
  if constexpr (kBpp * 8 < 16) v = _mm_add_epi8(v, _mm_slli_si128(v, kBpp * 8));
  return v;
}

template <int kBpp>
__m128i LastPixelEverywhere(__m128i v) {
  if constexpr (kBpp == 1) {
    const __m128i words = _mm_shufflehi_epi16(_mm_unpackhi_epi8(v, v), 0xFF);
    return _mm_unpackhi_epi64(words, words);
  } else if constexpr (kBpp == 2) {
    const __m128i words = _mm_shufflehi_epi16(v, 0xFF);
    return _mm_unpackhi_epi64(words, words);
  } else if constexpr (kBpp == 4) {
    return _mm_shuffle_epi32(v, 0xFF);
  } else {
    static_assert(kBpp == 8);
    return _mm_unpackhi_epi64(v, v);
  }
}

template <int kBpp>
int32_t SubBlocks(const uint8_t* filtered, uint8_t* out, int32_t length) {
  __m128i carry = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 16 <= length; i += 16) {
    const __m128i sums = SumsWithinBlock<kBpp>(Load16(filtered + i));
    Store16(out + i, _mm_add_epi8(sums, carry));
    carry = _mm_add_epi8(carry, LastPixelEverywhere<kBpp>(sums));
  }
  return i;
}

// Sub where pixels do not tile sixteen bytes (3 and 6): the same in blocks of
// twelve, loaded sixteen at a time and stored as eight and four, so that no
// load reaches back into bytes just stored.
template <int kBpp>
int32_t SubTwelves(const uint8_t* filtered, uint8_t* out, int32_t length) {
  const __m128i twelve = _mm_set_epi32(0, -1, -1, -1);
  const __m128i onePixel = kBpp == 3 ? _mm_cvtsi32_si128(0xFFFFFF) : _mm_set_epi32(0, 0, 0xFFFF, -1);
  __m128i carry = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 16 <= length; i += 12) {
    __m128i sums = _mm_and_si128(Load16(filtered + i), twelve);
    sums = _mm_add_epi8(sums, _mm_slli_si128(sums, kBpp));
    if constexpr (kBpp == 3) sums = _mm_add_epi8(sums, _mm_slli_si128(sums, 6));
    const __m128i rebuilt = _mm_add_epi8(sums, carry);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), rebuilt);
    const int32_t last4 = _mm_cvtsi128_si32(_mm_srli_si128(rebuilt, 8));
    std::memcpy(out + i + 8, &last4, 4);
    __m128i last = _mm_and_si128(_mm_srli_si128(sums, 12 - kBpp), onePixel);
    last = _mm_or_si128(last, _mm_slli_si128(last, kBpp));
    if constexpr (kBpp == 3) last = _mm_or_si128(last, _mm_slli_si128(last, 6));
    carry = _mm_add_epi8(carry, last);
  }
  return i;
}

// Average rounds the mean down, avg_epu8 rounds it up; on complements the
// one is the other: (a + b) >> 1 = ~avg(~a, ~b). The loop carries the
// complement of the left pixel, which the next one comes from by one avg and
// one subtraction: ~(x + ~m) = m - x.
template <int kBpp>
int32_t AveragePixels(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, int32_t length) {
  const __m128i ones = _mm_set1_epi8(-1);
  __m128i notLeft = ones;  // left of the first pixel: 0
  int32_t i = 0;
  for (; i + kLoadWidth<kBpp> <= length; i += kBpp) {
    const __m128i notUp = _mm_xor_si128(LoadPixel<kBpp>(prior + i), ones);
    notLeft = _mm_sub_epi8(_mm_avg_epu8(notLeft, notUp), LoadPixel<kBpp>(filtered + i));
    StorePixel<kBpp>(out + i, _mm_xor_si128(notLeft, ones));
  }
  return i;
}

// PaethPredictor's threshold form in 16-bit lanes, as the largest of three
// terms: lo; hi where t <= lo; c where t < hi. Where t <= lo, c <= hi; where
// lo < t < hi, c > lo; so the largest is the answer. Each step here waits on
// the pixel before, so each condition is one compare of a with a bound that
// comes from the row above alone: with u = 3c - b and t = u - a,
//   t > lo  exactly when a < max(ceil(u / 2), u - b),
//   t < hi  exactly when a > min(floor(u / 2), u - b),
// and the sum is taken with a byte add: the high byte of each lane is 0 in
// both terms and stays 0, and the low one wraps as the filter wants.
template <int kBpp>
int32_t PaethPixels(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, int32_t length) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  __m128i left = zero, upperLeft = zero;
  int32_t i = 0;
  for (; i + kLoadWidth<kBpp> <= length; i += kBpp) {
    const __m128i up = _mm_unpacklo_epi8(LoadPixel<kBpp>(prior + i), zero);
    const __m128i x = _mm_unpacklo_epi8(LoadPixel<kBpp>(filtered + i), zero);
    const __m128i u = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(upperLeft, upperLeft), upperLeft), up);
    const __m128i uMinusB = _mm_sub_epi16(u, up);
    const __m128i notHiBelow = _mm_max_epi16(_mm_srai_epi16(_mm_add_epi16(u, one), 1), uMinusB);
    const __m128i maybeCAbove = _mm_min_epi16(_mm_srai_epi16(u, 1), uMinusB);
    const __m128i hiTerm = _mm_andnot_si128(_mm_cmpgt_epi16(notHiBelow, left), _mm_max_epi16(left, up));
    const __m128i cTerm = _mm_and_si128(_mm_cmpgt_epi16(left, maybeCAbove), upperLeft);
    const __m128i predictor = _mm_max_epi16(_mm_max_epi16(hiTerm, cTerm), _mm_min_epi16(left, up));
    left = _mm_add_epi8(x, predictor);
    StorePixel<kBpp>(out + i, _mm_packus_epi16(left, left));
    upperLeft = up;
  }
  return i;
}

template <int kBpp>
int32_t Pixels(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t length) {
  switch (filterType) {
    case kFilterSub:
      if constexpr (16 % kBpp == 0)
        return SubBlocks<kBpp>(filtered, out, length);
      else
        return SubTwelves<kBpp>(filtered, out, length);
    case kFilterAverage: return AveragePixels<kBpp>(prior, filtered, out, length);
    default: return PaethPixels<kBpp>(prior, filtered, out, length);
  }
}

}  // namespace

bool UnfilterSse2(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t length,
                  int32_t bytesPerPixel) {
  if (filterType == kFilterNone || filterType > kFilterPaeth) return false;
  // Average and Paeth on pixels of 1 or 2 bytes: a vector would hold one or
  // two bytes of a chain whose every step costs more in vector registers than
  // in the plain loops' general ones.
  if ((filterType == kFilterAverage || filterType == kFilterPaeth) && bytesPerPixel < 3) return false;
  int32_t done = 0;
  switch (filterType == kFilterUp ? 0 : bytesPerPixel) {
    case 0: done = UpBlocks(prior, filtered, out, length); break;
    case 1: done = SubBlocks<1>(filtered, out, length); break;
    case 2: done = SubBlocks<2>(filtered, out, length); break;
    case 3: done = Pixels<3>(prior, filtered, out, filterType, length); break;
    case 4: done = Pixels<4>(prior, filtered, out, filterType, length); break;
    case 6: done = Pixels<6>(prior, filtered, out, filterType, length); break;
    case 8: done = Pixels<8>(prior, filtered, out, filterType, length); break;
    default: return false;
  }
  UnfilterTail(prior, filtered, out, filterType, done, length, bytesPerPixel);
  return true;
}

#if !defined(__SSE2__)
#pragma GCC pop_options
#endif

#endif
