#include "platform/processor_features.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header is C's: its inline functions answer _Bool, which GCC takes in
// C++ and clang does not.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define QEL_HAVE_GLIBC_CPU_FEATURES 1
#endif
#endif

namespace platform {

#if defined(QEL_HAVE_GLIBC_CPU_FEATURES)
// "Active" is glibc's word for usable: present, and with the register state
// the operating system saves.
bool KnownX86Features(X86Features* features) {
  features->ssse3 = CPU_FEATURE_ACTIVE(SSSE3);
  features->sse41 = CPU_FEATURE_ACTIVE(SSE4_1);
  features->pclmul = CPU_FEATURE_ACTIVE(PCLMULQDQ);
  features->avx2 = CPU_FEATURE_ACTIVE(AVX2);
  features->avx512 = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL);
  features->vpclmulqdq = CPU_FEATURE_ACTIVE(VPCLMULQDQ) && CPU_FEATURE_ACTIVE(AVX);
  return true;
}
#else
bool KnownX86Features(X86Features*) { return false; }
#endif

}  // namespace platform
