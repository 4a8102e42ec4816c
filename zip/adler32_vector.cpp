// Adler-32 in vector registers, 32 bytes a step (SSSE3, AVX2) or 64
// (AVX-512), for stretches that the sums can take unreduced. Over a stretch of n bytes the second sum grows by n
// times the first sum as it was before it, and by each byte weighted by the
// number of bytes from it to the stretch's end (itself included): per step,
// the first sums of the steps before it (times 32), and the step's own bytes
// weighted 32 down to 1. The lanes may wrap: the total they add up to fits 32
// bits, so it comes out right all the same.
//
// Each kernel is compiled for its instruction set by target attributes, so
// that the rest of the build keeps its baseline; Adler32Update calls one only
// where the processor runs it.
#include "zip/adler32_kernels.h"

#if defined(QEL_ADLER32_VECTOR)

#include <immintrin.h>

#include "support/cpu_features.h"

#define QEL_SSSE3_TARGET __attribute__((target("ssse3")))
#define QEL_AVX2_TARGET __attribute__((target("avx2")))
#define QEL_AVX512_TARGET __attribute__((target("avx2,avx512f,avx512bw")))

namespace {

constexpr size_t kStep = 32;

QEL_SSSE3_TARGET inline uint32_t Total(__m128i lanes) {
  lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
  lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
}

QEL_SSSE3_TARGET void AddStepsSsse3(uint32_t& low, uint32_t& high, const uint8_t* data, size_t steps) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i weightsFirst = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i weightsSecond = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  __m128i sums = zero;         // the bytes so far, in the low halves of the two 64-bit lanes
  __m128i earlierSums = zero;  // sums as it stood before each step, added up
  __m128i weighted = zero;     // each step's bytes times their weights
  high += low * static_cast<uint32_t>(steps * kStep);
  for (const uint8_t* end = data + steps * kStep; data < end; data += kStep) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
    earlierSums = _mm_add_epi32(earlierSums, sums);
    sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)));
    const __m128i pairsFirst = _mm_maddubs_epi16(first, weightsFirst);
    const __m128i pairsSecond = _mm_maddubs_epi16(second, weightsSecond);
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_add_epi16(pairsFirst, pairsSecond), ones));
  }
  low += Total(sums);
  high += static_cast<uint32_t>(kStep) * Total(earlierSums) + Total(weighted);
}

QEL_AVX2_TARGET inline __m128i Halves(__m256i lanes) {
  return _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
}

QEL_AVX512_TARGET inline uint32_t WideTotal(__m512i lanes) {
  alignas(64) uint32_t values[16];
  _mm512_store_si512(values, lanes);
  uint32_t total = 0;
  for (uint32_t value : values) total += value;
  return total;
}

// Weights 64 down to 1: a pair of bytes weighted 64 and 63 still fits the
// 16-bit sums of maddubs.
QEL_AVX512_TARGET void AddStepsAvx512(uint32_t& low, uint32_t& high, const uint8_t* data, size_t steps) {
  constexpr size_t kWideStep = 2 * kStep;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i ones = _mm512_set1_epi16(1);
  const __m512i weights = _mm512_set_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                          23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                          43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
                                          63, 64);
  __m512i sums = zero, earlierSums = zero, weighted = zero;
  high += low * static_cast<uint32_t>(steps * kWideStep);
  for (const uint8_t* end = data + steps * kWideStep; data < end; data += kWideStep) {
    const __m512i bytes = _mm512_loadu_si512(data);
    earlierSums = _mm512_add_epi32(earlierSums, sums);
    sums = _mm512_add_epi32(sums, _mm512_sad_epu8(bytes, zero));
    weighted = _mm512_add_epi32(weighted, _mm512_madd_epi16(_mm512_maddubs_epi16(bytes, weights), ones));
  }
  low += WideTotal(sums);
  high += static_cast<uint32_t>(kWideStep) * WideTotal(earlierSums) + WideTotal(weighted);
}

QEL_AVX2_TARGET void AddStepsAvx2(uint32_t& low, uint32_t& high, const uint8_t* data, size_t steps) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  __m256i sums = zero, earlierSums = zero, weighted = zero;
  high += low * static_cast<uint32_t>(steps * kStep);
  for (const uint8_t* end = data + steps * kStep; data < end; data += kStep) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    earlierSums = _mm256_add_epi32(earlierSums, sums);
    sums = _mm256_add_epi32(sums, _mm256_sad_epu8(bytes, zero));
    weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
  }
  low += Total(Halves(sums));
  high += static_cast<uint32_t>(kStep) * Total(Halves(earlierSums)) + Total(Halves(weighted));
}

// Whole steps in stretches the sums take unreduced, the rest in plain code.
template <void (*AddSteps)(uint32_t&, uint32_t&, const uint8_t*, size_t), size_t kStepBytes>
uint32_t Sum(uint32_t adler, const uint8_t* data, size_t length) {
  constexpr size_t kStepsBeforeReduce = kAdler32BytesBeforeReduce / kStepBytes;
  uint32_t low = adler & 0xFFFF;
  uint32_t high = adler >> 16;
  while (length >= kStepBytes) {
    const size_t steps = length / kStepBytes < kStepsBeforeReduce ? length / kStepBytes : kStepsBeforeReduce;
    AddSteps(low, high, data, steps);
    data += steps * kStepBytes;
    length -= steps * kStepBytes;
    low %= kAdler32Modulus;
    high %= kAdler32Modulus;
  }
  return Adler32Scalar((high << 16) | low, data, length);
}

}  // namespace

bool Adler32Ssse3Usable() { return ProcessorFeatures().ssse3; }
bool Adler32Avx2Usable() { return ProcessorFeatures().avx2; }
bool Adler32Avx512Usable() { return ProcessorFeatures().avx512; }

uint32_t Adler32Ssse3(uint32_t adler, const uint8_t* data, size_t length) {
  return Sum<AddStepsSsse3, kStep>(adler, data, length);
}
uint32_t Adler32Avx2(uint32_t adler, const uint8_t* data, size_t length) {
  return Sum<AddStepsAvx2, kStep>(adler, data, length);
}
uint32_t Adler32Avx512(uint32_t adler, const uint8_t* data, size_t length) {
  return Sum<AddStepsAvx512, 2 * kStep>(adler, data, length);
}

#endif
