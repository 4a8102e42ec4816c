#include "zip/adler32.h"

#include "zip/adler32_kernels.h"

namespace {

using Adler32Kernel = uint32_t (*)(uint32_t adler, const uint8_t* data, size_t length);

Adler32Kernel FastestKernel() {
#if defined(QEL_ADLER32_VECTOR)
  if (Adler32Avx512Usable()) return Adler32Avx512;
  if (Adler32Avx2Usable()) return Adler32Avx2;
  if (Adler32Ssse3Usable()) return Adler32Ssse3;
#endif
  return Adler32Scalar;
}

}  // namespace

uint32_t Adler32Scalar(uint32_t adler, const uint8_t* data, size_t length) {
  uint32_t low = adler & 0xFFFF;
  uint32_t high = adler >> 16;
  while (length) {
    size_t stretch = length < kAdler32BytesBeforeReduce ? length : kAdler32BytesBeforeReduce;
    length -= stretch;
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
    low %= kAdler32Modulus;
    high %= kAdler32Modulus;
  }
  return (high << 16) | low;
}

uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t length) {
  // Chosen at the first call, once, whichever thread makes it.
  static const Adler32Kernel kernel = FastestKernel();
  return kernel(adler, data, length);
}
