#include "png/crc32.h"

#include <array>

#include "png/crc32_kernels.h"

namespace {

// Built by the compiler: the process has its tables before the first call,
// and no two threads can ever race to fill them. Table 0 is PNG's
// byte-at-a-time table; table k gives the CRC of a byte followed by k zero
// bytes, so that eight bytes are folded in one step (slicing by eight).
constexpr std::array<std::array<uint32_t, 256>, 8> MakeCrcTables() {
  std::array<std::array<uint32_t, 256>, 8> tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    tables[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 8; ++k) tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
  return tables;
}

constexpr std::array<std::array<uint32_t, 256>, 8> kCrcTables = MakeCrcTables();

uint32_t Load32LittleEndian(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

using Crc32Kernel = uint32_t (*)(uint32_t crc, const uint8_t* bytes, size_t count);

Crc32Kernel FastestKernel() {
#if defined(QEL_CRC32_FOLDED_WIDE)
  if (Crc32FoldedWideUsable()) return Crc32FoldedWide;
#endif
#if defined(QEL_CRC32_FOLDED)
  if (Crc32FoldedUsable()) return Crc32Folded;
#endif
  return Crc32Sliced;
}

}  // namespace

uint32_t Crc32ByTable(uint32_t crc, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) crc = kCrcTables[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32Sliced(uint32_t crc, const uint8_t* bytes, size_t count) {
  const auto& t = kCrcTables;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const uint32_t low = crc ^ Load32LittleEndian(bytes + i);
    const uint32_t high = Load32LittleEndian(bytes + i + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  return Crc32ByTable(crc, bytes + i, count - i);
}

uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, int32_t count) {
  // The kernel is chosen at the first call, once, whichever thread makes it;
  // every kernel gives the same CRC.
  static const Crc32Kernel kernel = FastestKernel();
  return count > 0 ? kernel(crc, bytes, static_cast<size_t>(count)) : crc;
}
