#include "support/cpu_features.h"

#include "platform/processor_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__i386__) || defined(__x86_64__)
// The state components the operating system saves on a switch (XCR0): AVX2
// is usable only when it saves the SSE and the AVX halves of the registers,
// AVX-512 only when it saves the mask registers and the 512-bit ones too.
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
  const unsigned long long saved = (ecx & bit_OSXSAVE) != 0 ? SavedStateComponents() : 0;
  const bool osSavesAvx = (ecx & bit_AVX) != 0 && (saved & 0x06) == 0x06;
  const bool osSavesAvx512 = osSavesAvx && (saved & 0xE0) == 0xE0;
  if (!osSavesAvx || __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.avx2 = (ebx & bit_AVX2) != 0;
  features.vpclmulqdq = (ecx & bit_VPCLMULQDQ) != 0;
  features.avx512 = osSavesAvx512 && (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 && (ebx & bit_AVX512VL) != 0;
  return features;
}
#else
CpuFeatures Ask() { return {}; }
#endif

// What the system learnt at start-up where it keeps it, else the processor's answer.
CpuFeatures Learn() {
  platform::X86Features known;
  if (!platform::KnownX86Features(&known)) return Ask();
  CpuFeatures features;
  features.ssse3 = known.ssse3;
  features.sse41 = known.sse41;
  features.pclmul = known.pclmul;
  features.avx2 = known.avx2;
  features.avx512 = known.avx512;
  features.vpclmulqdq = known.vpclmulqdq;
  return features;
}

}  // namespace

const CpuFeatures& ProcessorFeatures() {
  static const CpuFeatures features = Learn();
  return features;
}
