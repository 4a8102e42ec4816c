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
// are never stored: the loops take a pixel so only while the wider load stays
// inside the row, and the row's last pixels with LoadLastPixel, which reads
// the pixel's bytes alone.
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
__m128i LoadLastPixel(const uint8_t* at) {
  if constexpr (kBpp == 3) {
    uint16_t low;
    std::memcpy(&low, at, 2);
    return _mm_cvtsi32_si128(low | (int32_t{at[2]} << 16));
  } else if constexpr (kBpp == 6) {
    int32_t low;
    uint16_t high;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + 4, 2);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(low), _mm_cvtsi32_si128(high));
  } else {
    return LoadPixel<kBpp>(at);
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

// A rebuilt pixel with the bytes its load brought along, for rows rebuilt
// apart from their filtered bytes: the bytes after the pixel are the row's
// next pixel's, which its own step writes after, and the load's bound keeps
// them inside the row. Where a row is rebuilt in place they are filtered
// bytes still to be read, and only the pixel's own are stored.
template <int kBpp>
void StorePixelAndAfter(uint8_t* at, __m128i pixel, bool apart) {
  if constexpr (kBpp == 3) {
    if (apart) {
      const int32_t word = _mm_cvtsi128_si32(pixel);
      std::memcpy(at, &word, 4);
      return;
    }
  } else if constexpr (kBpp == 6) {
    if (apart) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at), pixel);
      return;
    }
  }
  StorePixel<kBpp>(at, pixel);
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

// One pixel of Average or Paeth at a time: each step takes the pixel above
// and the filtered pixel, both as loaded, and answers the rebuilt pixel in the
// same form, keeping the left (and upper left) pixel for the next step.
//
// Average rounds the mean down, avg_epu8 rounds it up; on complements the
// one is the other: (a + b) >> 1 = ~avg(~a, ~b). The step carries the
// complement of the left pixel, which the next one comes from by one avg and
// one subtraction: ~(x + ~m) = m - x.
// (Their constructors are written out: an implicit one would be made outside
// the SSE2 target of a 32-bit build.)
struct AverageStep {
  __m128i notLeft;
  AverageStep() : notLeft(_mm_set1_epi8(-1)) {}  // left of the first pixel: 0
  __m128i operator()(__m128i up, __m128i x) {
    const __m128i ones = _mm_set1_epi8(-1);
    notLeft = _mm_sub_epi8(_mm_avg_epu8(notLeft, _mm_xor_si128(up, ones)), x);
    return _mm_xor_si128(notLeft, ones);
  }
};

// PaethPredictor's threshold form in 16-bit lanes, as the largest of three
// terms: lo; hi where t <= lo; c where t < hi. Where t <= lo, c <= hi; where
// lo < t < hi, c > lo; so the largest is the answer. Each step here waits on
// the pixel before, so each condition is one compare of a with a bound that
// comes from the row above alone: with u = 3c - b and t = u - a,
//   t > lo  exactly when a < max(ceil(u / 2), u - b),
//   t < hi  exactly when a > min(floor(u / 2), u - b),
// and the sum is taken with a byte add: the high byte of each lane is 0 in
// both terms and stays 0, and the low one wraps as the filter wants.
struct PaethStep {
  __m128i left, upperLeft;
  PaethStep() : left(_mm_setzero_si128()), upperLeft(_mm_setzero_si128()) {}
  __m128i operator()(__m128i upBytes, __m128i xBytes) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i up = _mm_unpacklo_epi8(upBytes, zero), x = _mm_unpacklo_epi8(xBytes, zero);
    const __m128i u = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(upperLeft, upperLeft), upperLeft), up);
    const __m128i uMinusB = _mm_sub_epi16(u, up);
    const __m128i notHiBelow = _mm_max_epi16(_mm_srai_epi16(_mm_add_epi16(u, one), 1), uMinusB);
    const __m128i maybeCAbove = _mm_min_epi16(_mm_srai_epi16(u, 1), uMinusB);
    const __m128i hiTerm = _mm_andnot_si128(_mm_cmpgt_epi16(notHiBelow, left), _mm_max_epi16(left, up));
    const __m128i cTerm = _mm_and_si128(_mm_cmpgt_epi16(left, maybeCAbove), upperLeft);
    const __m128i predictor = _mm_max_epi16(_mm_max_epi16(hiTerm, cTerm), _mm_min_epi16(left, up));
    left = _mm_add_epi8(x, predictor);
    upperLeft = up;
    return _mm_packus_epi16(left, left);
  }
};

template <int kBpp, class Step>
int32_t RowPixels(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, int32_t length) {
  Step step;
  const bool apart = out != filtered;
  int32_t i = 0;
  for (; i + kLoadWidth<kBpp> <= length; i += kBpp)
    StorePixelAndAfter<kBpp>(out + i, step(LoadPixel<kBpp>(prior + i), LoadPixel<kBpp>(filtered + i)), apart);
  for (; i + kBpp <= length; i += kBpp)
    StorePixel<kBpp>(out + i, step(LoadLastPixel<kBpp>(prior + i), LoadLastPixel<kBpp>(filtered + i)));
  return i;
}

// Two rows, each rebuilt from its filtered bytes (where they are, or into a
// row of its own), the second a pixel behind the first: the second's pixel
// above is the first's, rebuilt one step before, so the two chains run side
// by side. Answers the bytes of the first row done, one pixel more than of
// the second (none of either where a row holds no whole load); the rest of
// each row is the tail's. Rows of whole pixels are done to their ends, the
// second's last pixel after the first's.
template <int kBpp, class First, class Second>
int32_t PairPixels(const uint8_t* prior, const uint8_t* const* filtered, uint8_t* first, uint8_t* second,
                   int32_t length) {
  const uint8_t *const firstIn = filtered[0], *const secondIn = filtered[1];
  const bool apart = first != firstIn;
  First firstStep;
  Second secondStep;
  if (kLoadWidth<kBpp> > length) return 0;
  __m128i above = firstStep(LoadPixel<kBpp>(prior), LoadPixel<kBpp>(firstIn));
  StorePixel<kBpp>(first, above);
  int32_t i = kBpp;
  for (; i + kLoadWidth<kBpp> <= length; i += kBpp) {
    const __m128i rebuilt = firstStep(LoadPixel<kBpp>(prior + i), LoadPixel<kBpp>(firstIn + i));
    StorePixelAndAfter<kBpp>(first + i, rebuilt, apart);
    StorePixelAndAfter<kBpp>(second + i - kBpp, secondStep(above, LoadPixel<kBpp>(secondIn + i - kBpp)), apart);
    above = rebuilt;
  }
  if (length % kBpp != 0) return i;
  for (; i < length; i += kBpp) {
    const __m128i rebuilt = firstStep(LoadLastPixel<kBpp>(prior + i), LoadLastPixel<kBpp>(firstIn + i));
    StorePixel<kBpp>(first + i, rebuilt);
    StorePixel<kBpp>(second + i - kBpp, secondStep(above, LoadLastPixel<kBpp>(secondIn + i - kBpp)));
    above = rebuilt;
  }
  StorePixel<kBpp>(second + i - kBpp, secondStep(above, LoadLastPixel<kBpp>(secondIn + i - kBpp)));
  return i + kBpp;
}

// The same with a third row a pixel behind the second.
template <int kBpp, class First, class Second, class Third>
int32_t TriplePixels(const uint8_t* prior, const uint8_t* const* filtered, uint8_t* first, uint8_t* second,
                     uint8_t* third, int32_t length) {
  const uint8_t *const firstIn = filtered[0], *const secondIn = filtered[1], *const thirdIn = filtered[2];
  const bool apart = first != firstIn;
  First firstStep;
  Second secondStep;
  Third thirdStep;
  if (kBpp + kLoadWidth<kBpp> > length) return 0;
  __m128i firstAbove = firstStep(LoadPixel<kBpp>(prior), LoadPixel<kBpp>(firstIn));
  StorePixel<kBpp>(first, firstAbove);
  __m128i secondAbove = secondStep(firstAbove, LoadPixel<kBpp>(secondIn));
  firstAbove = firstStep(LoadPixel<kBpp>(prior + kBpp), LoadPixel<kBpp>(firstIn + kBpp));
  StorePixel<kBpp>(first + kBpp, firstAbove);
  StorePixel<kBpp>(second, secondAbove);
  int32_t i = 2 * kBpp;
  for (; i + kLoadWidth<kBpp> <= length; i += kBpp) {
    const __m128i rebuilt = firstStep(LoadPixel<kBpp>(prior + i), LoadPixel<kBpp>(firstIn + i));
    const __m128i secondRebuilt = secondStep(firstAbove, LoadPixel<kBpp>(secondIn + i - kBpp));
    StorePixelAndAfter<kBpp>(third + i - 2 * kBpp, thirdStep(secondAbove, LoadPixel<kBpp>(thirdIn + i - 2 * kBpp)),
                             apart);
    StorePixelAndAfter<kBpp>(first + i, rebuilt, apart);
    StorePixelAndAfter<kBpp>(second + i - kBpp, secondRebuilt, apart);
    firstAbove = rebuilt;
    secondAbove = secondRebuilt;
  }
  if (length % kBpp != 0) return i;
  for (; i < length; i += kBpp) {
    const __m128i rebuilt = firstStep(LoadLastPixel<kBpp>(prior + i), LoadLastPixel<kBpp>(firstIn + i));
    const __m128i secondRebuilt = secondStep(firstAbove, LoadLastPixel<kBpp>(secondIn + i - kBpp));
    StorePixel<kBpp>(third + i - 2 * kBpp, thirdStep(secondAbove, LoadLastPixel<kBpp>(thirdIn + i - 2 * kBpp)));
    StorePixel<kBpp>(first + i, rebuilt);
    StorePixel<kBpp>(second + i - kBpp, secondRebuilt);
    firstAbove = rebuilt;
    secondAbove = secondRebuilt;
  }
  const __m128i secondLast = secondStep(firstAbove, LoadLastPixel<kBpp>(secondIn + i - kBpp));
  StorePixel<kBpp>(third + i - 2 * kBpp, thirdStep(secondAbove, LoadLastPixel<kBpp>(thirdIn + i - 2 * kBpp)));
  StorePixel<kBpp>(second + i - kBpp, secondLast);
  StorePixel<kBpp>(third + i - kBpp, thirdStep(secondLast, LoadLastPixel<kBpp>(thirdIn + i - kBpp)));
  return i + 2 * kBpp;
}

// The step of each serial filter type: Average or Paeth.
template <int kBpp, class... Known>
int32_t RowsOf(const uint8_t* prior, const uint8_t* const* filtered, uint8_t* const* rows, const uint8_t* types,
               int32_t count, int32_t length) {
  constexpr size_t kKnown = sizeof...(Known);
  if constexpr (kKnown == 3) {
    return TriplePixels<kBpp, Known...>(prior, filtered, rows[0], rows[1], rows[2], length);
  } else {
    if (kKnown == static_cast<size_t>(count)) {
      if constexpr (kKnown == 2) return PairPixels<kBpp, Known...>(prior, filtered, rows[0], rows[1], length);
    }
    if (types[kKnown] == kFilterAverage)
      return RowsOf<kBpp, Known..., AverageStep>(prior, filtered, rows, types, count, length);
    return RowsOf<kBpp, Known..., PaethStep>(prior, filtered, rows, types, count, length);
  }
}

template <int kBpp>
int32_t Pixels(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t length) {
  switch (filterType) {
    case kFilterSub:
      if constexpr (16 % kBpp == 0)
        return SubBlocks<kBpp>(filtered, out, length);
      else
        return SubTwelves<kBpp>(filtered, out, length);
    case kFilterAverage: return RowPixels<kBpp, AverageStep>(prior, filtered, out, length);
    default: return RowPixels<kBpp, PaethStep>(prior, filtered, out, length);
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

bool UnfilterRowsSse2(const uint8_t* prior, const uint8_t* const* filtered, uint8_t* const* rows, const uint8_t* types,
                      int32_t count, int32_t length, int32_t bytesPerPixel) {
  if (count < 2 || count > kSideBySideRows) return false;
  for (int32_t k = 0; k < count; ++k)
    if (types[k] != kFilterAverage && types[k] != kFilterPaeth) return false;
  int32_t done = 0;
  switch (bytesPerPixel) {
    case 3: done = RowsOf<3>(prior, filtered, rows, types, count, length); break;
    case 4: done = RowsOf<4>(prior, filtered, rows, types, count, length); break;
    case 6: done = RowsOf<6>(prior, filtered, rows, types, count, length); break;
    case 8: done = RowsOf<8>(prior, filtered, rows, types, count, length); break;
    default: return false;
  }
  // Each row's tail before the next one's, which reads it; row k is k pixels
  // behind the first.
  for (int32_t k = 0; k < count; ++k) {
    const int32_t rowDone = done > k * bytesPerPixel ? done - k * bytesPerPixel : 0;
    UnfilterTail(k == 0 ? prior : rows[k - 1], filtered[k], rows[k], types[k], rowDone, length, bytesPerPixel);
  }
  return true;
}

bool UnfilterRowsSse2(const uint8_t* prior, uint8_t* const* rows, const uint8_t* types, int32_t count, int32_t length,
                      int32_t bytesPerPixel) {
  return UnfilterRowsSse2(prior, rows, rows, types, count, length, bytesPerPixel);
}

#if !defined(__SSE2__)
#pragma GCC pop_options
#endif

#endif
