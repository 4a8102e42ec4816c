// The chunk CRC against the values PNG files carry and against zlib's CRC-32,
// and the byte order of the values around it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "png/byte_order.h"
#include "png/crc32.h"

namespace {

// The CRC is compared with known values of chunks without data and with zlib over random data,
// whole and in pieces. Crc32Update takes and returns the raw running value, so a caller starts
// with all ones and inverts once at the end. The byte swap then gives the order in which PNG
// stores such values.
uint32_t ChunkCrcOf(const char* bytes, int32_t count) {
  return ~Crc32Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(bytes), count);
}

TEST(Crc32, TypeBytesAloneGiveTheCrcsOfEmptyChunks) {
  EXPECT_EQ(ChunkCrcOf("IEND", 4), 0xAE426082u);
  EXPECT_EQ(ChunkCrcOf("IHDR", 4), 0xA8A1AE0Au);
  uint32_t stored = ChunkCrcOf("IEND", 4);
  SwapBytes32(&stored);
  const uint8_t expected[4] = {0xAE, 0x42, 0x60, 0x82};
  EXPECT_EQ(std::memcmp(&stored, expected, 4), 0) << "written most significant byte first";
}

TEST(Crc32, NoBytesLeaveTheRunningCrcAsItIs) {
  const uint8_t byte = 0x5A;
  EXPECT_EQ(Crc32Update(0x12345678u, &byte, 0), 0x12345678u);
  // The count is signed, and a negative one is treated as no bytes.
  EXPECT_EQ(Crc32Update(0x12345678u, &byte, -5), 0x12345678u);
}

TEST(Crc32, EqualsZlibOverRandomDataInAnyPieces) {
  std::mt19937 random(7);
  for (int length : {1, 2, 3, 7, 64, 1000, 8192, 70001}) {
    std::vector<uint8_t> data(static_cast<size_t>(length));
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    const uint32_t reference = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, data.data(), length), reference) << length << " bytes in one piece";
    uint32_t running = 0xFFFFFFFFu;
    for (int at = 0; at < length;) {
      // Pieces have 1 to 300 bytes: at least one, so the loop ends, and never more than remain.
      const int piece = std::min<int>(length - at, 1 + static_cast<int>(random() % 300));
      // The value is carried on uninverted; inverting between pieces would break the match with
      // zlib.
      running = Crc32Update(running, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(~running, reference) << length << " bytes in pieces";
  }
}

TEST(ByteOrder, SwapReversesTheBytesInPlaceAndTwiceGivesTheValueBack) {
  uint32_t value = 13;
  EXPECT_EQ(SwapBytes32(&value), &value);
  const uint8_t expected[4] = {0, 0, 0, 0x0D};
  EXPECT_EQ(std::memcmp(&value, expected, 4), 0);
  uint32_t other = 0x11223344u;
  SwapBytes32(SwapBytes32(&other));
  EXPECT_EQ(other, 0x11223344u);
  EXPECT_EQ(*SwapBytes32(&other), 0x44332211u);
}

}  // namespace
