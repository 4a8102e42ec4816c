// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), after Gopal,
// Ozturk and others, "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ Instruction" (Intel, 2009), in its bit-reflected form. Four
// 128-bit lanes take 64 bytes a step: each lane's two 64-bit halves are
// multiplied by x^(512+32) and x^(512-32) modulo the polynomial, which moves
// them 64 bytes further along the message, and the next 64 bytes are added.
// The lanes are then folded into one, 16 bytes a step, that one to 64 bits
// and those by Barrett reduction to the 32-bit CRC.
//
// The kernel is compiled for PCLMULQDQ and SSE4.1 by target attributes, so
// that the rest of the build keeps its baseline; Crc32Update calls it only
// where the processor has both.
#include "png/crc32_kernels.h"

#if defined(QEL_CRC32_FOLDED)

#include <immintrin.h>

#include "support/cpu_features.h"

#define QEL_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

namespace {

constexpr uint64_t kPolynomial = 0x104C11DB7;  // PNG's, x^32 + x^26 + ... + 1, most significant bit first

constexpr uint64_t Reflect(uint64_t value, int bits) {
  uint64_t reflected = 0;
  for (int bit = 0; bit < bits; ++bit)
    if ((value >> bit) & 1) reflected |= uint64_t{1} << (bits - 1 - bit);
  return reflected;
}

// x^n modulo the polynomial, bit-reflected and shifted left by one, as the
// reflected multiplication wants its factors.
constexpr uint64_t FoldFactor(int n) {
  uint64_t remainder = 1;
  for (int i = 0; i < n; ++i) {
    remainder <<= 1;
    if (remainder >> 32) remainder ^= kPolynomial;
  }
  return Reflect(remainder, 32) << 1;
}

// The quotient x^64 / polynomial, bit-reflected over its 33 bits, for the
// Barrett reduction.
constexpr uint64_t BarrettQuotient() {
  uint64_t quotient = 0, remainder = 0;
  for (int bit = 64; bit >= 0; --bit) {
    remainder = (remainder << 1) | (bit == 64 ? 1 : 0);
    quotient <<= 1;
    if (remainder >> 32) {
      remainder ^= kPolynomial;
      quotient |= 1;
    }
  }
  return Reflect(quotient, 33);
}

constexpr uint64_t kFold64Low = FoldFactor(4 * 128 + 32), kFold64High = FoldFactor(4 * 128 - 32);
constexpr uint64_t kFold16Low = FoldFactor(128 + 32), kFold16High = FoldFactor(128 - 32);
constexpr uint64_t kFold8 = FoldFactor(64);
constexpr uint64_t kReflectedPolynomial = Reflect(kPolynomial, 33);
constexpr uint64_t kReflectedQuotient = BarrettQuotient();
static_assert(kFold64Low == 0x154442BD4 && kFold64High == 0x1C6E41596 && kFold16Low == 0x1751997D0 &&
              kFold16High == 0x0CCAA009E && kFold8 == 0x163CD6124 && kReflectedPolynomial == 0x1DB710641 &&
              kReflectedQuotient == 0x1F7011641);

QEL_FOLDING_TARGET inline __m128i Pair(uint64_t high, uint64_t low) {
  return _mm_set_epi32(static_cast<int>(high >> 32), static_cast<int>(high), static_cast<int>(low >> 32),
                       static_cast<int>(low));
}

QEL_FOLDING_TARGET inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The lane moved on by the distance its factors stand for, plus what lies there.
QEL_FOLDING_TARGET inline __m128i Fold(__m128i lane, __m128i factors, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, factors, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, factors, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The rest of the message, 16 bytes a step (end - at a multiple of 16), then
// the 128 bits to 64: the low half moved on by 64 bits onto the high half,
// the low 32 bits of that moved on by 32 onto the rest; then Barrett: the
// quotient's estimate from the low 32 bits, times the polynomial, cancels them.
// Inlined into the wide kernel too, so that it runs in that kernel's AVX
// encoding and the kernel clears the upper halves of the registers before it
// returns (legacy SSE code after AVX code with them dirty runs slowly).
QEL_FOLDING_TARGET __attribute__((always_inline)) inline uint32_t Finish(__m128i folded, const uint8_t* at, const uint8_t* end) {
  const __m128i by16 = Pair(kFold16High, kFold16Low);
  for (; at < end; at += 16) folded = Fold(folded, by16, Load(at));
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  folded = _mm_xor_si128(_mm_srli_si128(folded, 8), _mm_clmulepi64_si128(folded, by16, 0x10));
  folded = _mm_xor_si128(_mm_srli_si128(folded, 4),
                         _mm_clmulepi64_si128(_mm_and_si128(folded, low32), Pair(0, kFold8), 0x00));
  const __m128i barrett = Pair(kReflectedQuotient, kReflectedPolynomial);
  __m128i estimate = _mm_clmulepi64_si128(_mm_and_si128(folded, low32), barrett, 0x10);
  estimate = _mm_clmulepi64_si128(_mm_and_si128(estimate, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(folded, estimate), 1));
}

// The CRC of a whole number of 16-byte blocks, at least four.
QEL_FOLDING_TARGET uint32_t FoldBlocks(uint32_t crc, const uint8_t* bytes, size_t count) {
  __m128i lane0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i lane1 = Load(bytes + 16), lane2 = Load(bytes + 32), lane3 = Load(bytes + 48);
  const uint8_t* at = bytes + 64;
  const uint8_t* const end = bytes + count;
  const __m128i by64 = Pair(kFold64High, kFold64Low);
  for (; end - at >= 64; at += 64) {
    lane0 = Fold(lane0, by64, Load(at));
    lane1 = Fold(lane1, by64, Load(at + 16));
    lane2 = Fold(lane2, by64, Load(at + 32));
    lane3 = Fold(lane3, by64, Load(at + 48));
  }
  const __m128i by16 = Pair(kFold16High, kFold16Low);
  return Finish(Fold(Fold(Fold(lane0, by16, lane1), by16, lane2), by16, lane3), at, end);
}

#if defined(QEL_CRC32_FOLDED_WIDE)
// The same folding four times as wide, in AVX-512 registers: four lanes of
// four blocks take 256 bytes a step.
#define QEL_WIDE_TARGET __attribute__((target("pclmul,sse4.1,avx512f,avx512bw,avx512vl,vpclmulqdq")))

constexpr uint64_t kFold256Low = FoldFactor(16 * 128 + 32), kFold256High = FoldFactor(16 * 128 - 32);

// The pair in each of the four 128-bit lanes.
QEL_WIDE_TARGET inline __m512i Quadruple(uint64_t high, uint64_t low) {
  const auto h = static_cast<long long>(high), l = static_cast<long long>(low);
  return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

QEL_WIDE_TARGET inline __m512i WideLoad(const uint8_t* at) { return _mm512_loadu_si512(at); }

QEL_WIDE_TARGET inline __m512i WideFold(__m512i lane, __m512i factors, __m512i next) {
  const __m512i low = _mm512_clmulepi64_epi128(lane, factors, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(lane, factors, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // the three added
}

// A whole number of 16-byte blocks, at least sixteen.
QEL_WIDE_TARGET uint32_t FoldBlocksWide(uint32_t crc, const uint8_t* bytes, size_t count) {
  __m512i lane0 = _mm512_xor_si512(WideLoad(bytes), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
  __m512i lane1 = WideLoad(bytes + 64), lane2 = WideLoad(bytes + 128), lane3 = WideLoad(bytes + 192);
  const uint8_t* at = bytes + 256;
  const uint8_t* const end = bytes + count;
  const __m512i by256 = Quadruple(kFold256High, kFold256Low);
  for (; end - at >= 256; at += 256) {
    lane0 = WideFold(lane0, by256, WideLoad(at));
    lane1 = WideFold(lane1, by256, WideLoad(at + 64));
    lane2 = WideFold(lane2, by256, WideLoad(at + 128));
    lane3 = WideFold(lane3, by256, WideLoad(at + 192));
  }
  // Four lanes to one, 64 bytes a step, and its four blocks to one.
  const __m512i by64 = Quadruple(kFold64High, kFold64Low);
  const __m512i lane = WideFold(WideFold(WideFold(lane0, by64, lane1), by64, lane2), by64, lane3);
  alignas(64) uint8_t blocks[64];
  _mm512_store_si512(blocks, lane);
  const __m128i by16 = Pair(kFold16High, kFold16Low);
  const __m128i folded = Fold(Fold(Fold(Load(blocks), by16, Load(blocks + 16)), by16, Load(blocks + 32)), by16,
                              Load(blocks + 48));
  return Finish(folded, at, end);
}
#endif

}  // namespace

bool Crc32FoldedUsable() {
  const CpuFeatures& cpu = ProcessorFeatures();
  return cpu.pclmul && cpu.sse41;
}

uint32_t Crc32Folded(uint32_t crc, const uint8_t* bytes, size_t count) {
  if (count < 64) return Crc32Sliced(crc, bytes, count);
  const size_t blocks = count & ~size_t{15};
  return Crc32Sliced(FoldBlocks(crc, bytes, blocks), bytes + blocks, count - blocks);
}

#if defined(QEL_CRC32_FOLDED_WIDE)
bool Crc32FoldedWideUsable() {
  const CpuFeatures& cpu = ProcessorFeatures();
  return Crc32FoldedUsable() && cpu.avx512 && cpu.vpclmulqdq;
}

uint32_t Crc32FoldedWide(uint32_t crc, const uint8_t* bytes, size_t count) {
  if (count < 256) return Crc32Folded(crc, bytes, count);
  const size_t blocks = count & ~size_t{15};
  return Crc32Sliced(FoldBlocksWide(crc, bytes, blocks), bytes + blocks, count - blocks);
}
#endif

#endif
