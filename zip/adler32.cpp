#include "zip/adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kModulus = 65521;
// The most bytes after which the second sum still fits 32 bits unreduced.
constexpr size_t kBytesBeforeReduce = 5552;

#if defined(__SSE2__)
// Sums of 32 bytes at a time, for stretches of whole 32-byte steps of at
// most kBytesBeforeReduce bytes. Over a stretch of n bytes the second sum
// grows by n times the first sum as it was before it, and by each byte
// weighted by the number of bytes from it to the stretch's end (itself
// included): per step, the first sums of the steps before it (times 32),
// and the step's own bytes weighted 32 down to 1. The lanes may wrap: the
// total they add up to fits 32 bits, so it comes out right all the same.
void AddSteps(uint32_t& low, uint32_t& high, const uint8_t* data, size_t length) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightsFirst = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
  const __m128i weightsSecond = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i weightsThird = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weightsFourth = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  __m128i sums = zero;         // the bytes so far, in the low halves of the two 64-bit lanes
  __m128i earlierSums = zero;  // sums as it stood before each step, added up
  __m128i weighted = zero;     // each step's bytes times their weights
  high += low * static_cast<uint32_t>(length);
  for (const uint8_t* end = data + length; data < end; data += 32) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
    earlierSums = _mm_add_epi32(earlierSums, sums);
    sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(first, zero), weightsFirst));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(first, zero), weightsSecond));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(second, zero), weightsThird));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(second, zero), weightsFourth));
  }
  auto total = [](__m128i lanes) {
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
  };
  low += total(sums);
  high += 32 * total(earlierSums) + total(weighted);
}
#endif

}  // namespace

uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t length) {
  uint32_t low = adler & 0xFFFF;
  uint32_t high = adler >> 16;
  while (length) {
    size_t stretch = length < kBytesBeforeReduce ? length : kBytesBeforeReduce;
    length -= stretch;
#if defined(__SSE2__)
    const size_t steps = stretch & ~size_t{31};
    AddSteps(low, high, data, steps);
    data += steps;
    stretch -= steps;
#endif
    // Four bytes at a time add 4 × low and the bytes weighted 4, 3, 2, 1 to
    // the second sum: the same sums as byte by byte, with a shorter chain of
    // additions between one step and the next.
    while (stretch >= 4) {
      const uint32_t b0 = data[0], b1 = data[1], b2 = data[2], b3 = data[3];
      high += 4 * low + 4 * b0 + 3 * b1 + 2 * b2 + b3;
      low += b0 + b1 + b2 + b3;
      data += 4;
      stretch -= 4;
    }
    while (stretch--) {
      low += *data++;
      high += low;
    }
    low %= kModulus;
    high %= kModulus;
  }
  return (high << 16) | low;
}
