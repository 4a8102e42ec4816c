#include "support/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__i386__) || defined(__x86_64__)
// The state components the operating system saves on a switch (XCR0): AVX2
// is usable only when it saves the SSE and the AVX halves of the registers.
unsigned long long SavedStateComponents() {
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<unsigned long long>(high) << 32) | low;
}

CpuFeatures Ask() {
  CpuFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.ssse3 = (ecx & bit_SSSE3) != 0;
  features.sse41 = (ecx & bit_SSE4_1) != 0;
  features.pclmul = (ecx & bit_PCLMUL) != 0;
  const bool osSavesAvx = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 && (SavedStateComponents() & 6) == 6;
  if (osSavesAvx && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) features.avx2 = (ebx & bit_AVX2) != 0;
  return features;
}
#else
CpuFeatures Ask() { return {}; }
#endif

}  // namespace

const CpuFeatures& ProcessorFeatures() {
  static const CpuFeatures features = Ask();
  return features;
}
