#include "zip/adler32.h"

namespace {

constexpr uint32_t kModulus = 65521;
// The most bytes after which the second sum still fits 32 bits unreduced.
constexpr size_t kBytesBeforeReduce = 5552;

}  // namespace

uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t length) {
  uint32_t low = adler & 0xFFFF;
  uint32_t high = adler >> 16;
  while (length) {
    size_t stretch = length < kBytesBeforeReduce ? length : kBytesBeforeReduce;
    length -= stretch;
    while (stretch >= 4) {
      low += data[0];
      high += low;
      low += data[1];
      high += low;
      low += data[2];
      high += low;
      low += data[3];
      high += low;
      data += 4;
      stretch -= 4;
    }
    while (stretch--) {
      low += *data++;
      high += low;
    }
    low %= kModulus;
    high %= kModulus;
  }
  return (high << 16) | low;
}
