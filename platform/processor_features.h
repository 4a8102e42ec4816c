// The x86 features the system has learnt from the processor already, where it
// keeps them for programs: glibc's loader asks the processor for every process
// it starts. Asking again costs a cpuid instruction each, which traps to the
// hypervisor on a virtual machine (microseconds apiece, a visible share of a
// short process's start-up). Where the system keeps nothing, the caller asks
// the processor itself.
#pragma once

namespace platform {

struct X86Features {
  bool ssse3 = false;
  bool sse41 = false;
  bool pclmul = false;
  bool avx2 = false;        // usable: the operating system saves the 256-bit registers
  bool avx512 = false;      // F, BW and VL, usable
  bool vpclmulqdq = false;  // usable with AVX
};

// False where the system keeps no record of them (then *features is untouched).
bool KnownX86Features(X86Features* features);

}  // namespace platform
