// What the processor can do beyond the build's baseline, asked once: the
// vector kernels of the CRC-32 and the Adler-32 are compiled for more than
// the baseline (with target attributes) and chosen at run time, so that the
// same library runs on any x86 processor and goes fast on a new one.
#pragma once

struct CpuFeatures {
  bool ssse3 = false;
  bool sse41 = false;
  bool pclmul = false;  // carry-less multiplication (PCLMULQDQ)
  bool avx2 = false;    // with the operating system saving the 256-bit registers
  bool avx512 = false;  // AVX-512 F, BW and VL, with the operating system saving the 512-bit registers
  bool vpclmulqdq = false;  // carry-less multiplication in AVX registers
};

// The features of the processor the process runs on; all false off x86.
// Filled on first use, once, whichever thread asks first.
const CpuFeatures& ProcessorFeatures();
