// What the platform answers from the system's own records, against the
// independent answer of the same question: the processor's features as the
// compiler's run-time check sees them, and log2f's bits as the maths library
// linked into this test gives them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/maths.h"
#include "platform/processor_features.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
TEST(ProcessorFeatures, TheSystemsRecordAgreesWithTheCompilersCheck) {
  platform::X86Features known;
  if (!platform::KnownX86Features(&known)) GTEST_SKIP() << "the system keeps no record; the processor is asked";
  __builtin_cpu_init();
  EXPECT_EQ(known.ssse3, __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(known.sse41, __builtin_cpu_supports("sse4.1") != 0);
  EXPECT_EQ(known.pclmul, __builtin_cpu_supports("pclmul") != 0);
  EXPECT_EQ(known.avx2, __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(known.avx512, __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vl"));
  EXPECT_EQ(known.vpclmulqdq, __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx"));
}
#endif

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The same bits as the C library's log2f: the compressor's choices, and so
// its bytes, must not depend on which way the function is reached.
TEST(Maths, Log2IsTheCLibrarysBitForBit) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-30.0f, 30.0f);
  for (float value : {1.0f, 2.0f, 0.5f, 3.0f, 1e-30f, 1e30f, 1.0f + 1e-7f, 1030.5f, 0.0f, INFINITY})
    EXPECT_EQ(Bits(platform::Log2(value)), Bits(std::log2(value))) << value;
  for (int i = 0; i < 100000; ++i) {
    const float value = std::exp2(spread(random));
    ASSERT_EQ(Bits(platform::Log2(value)), Bits(std::log2(value))) << value;
  }
}

}  // namespace
