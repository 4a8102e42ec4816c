// The ways of summing bytes into an Adler-32, all giving the sum that
// Adler32Update gives: plain code four bytes a step, and 32 bytes a step in
// SSSE3 or AVX2 registers, or 64 in AVX-512 ones, where the processor has
// them. Adler32Update picks
// the fastest this processor runs; the tests call each in turn.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Adler32Scalar(uint32_t adler, const uint8_t* data, size_t length);

#if defined(__i386__) || defined(__x86_64__)
#define QEL_ADLER32_VECTOR 1
// Each only where its Usable function says the processor runs it.
uint32_t Adler32Ssse3(uint32_t adler, const uint8_t* data, size_t length);
uint32_t Adler32Avx2(uint32_t adler, const uint8_t* data, size_t length);
uint32_t Adler32Avx512(uint32_t adler, const uint8_t* data, size_t length);
bool Adler32Ssse3Usable();
bool Adler32Avx2Usable();
bool Adler32Avx512Usable();
#endif

// The modulus, and the most bytes after which the second sum still fits 32
// bits unreduced when both sums start below the modulus.
constexpr uint32_t kAdler32Modulus = 65521;
constexpr size_t kAdler32BytesBeforeReduce = 5552;
