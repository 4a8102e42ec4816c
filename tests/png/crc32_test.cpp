// The chunk CRC against the values PNG files carry and against zlib's CRC-32,
// and the byte order of the values around it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "png/byte_order.h"
#include "png/crc32.h"
#include "png/crc32_kernels.h"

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

struct Crc32Way {
  const char* name;
  uint32_t (*fold)(uint32_t crc, const uint8_t* bytes, size_t count);
  bool usable;
};

std::vector<Crc32Way> EveryCrc32Way() {
  std::vector<Crc32Way> ways = {{"table", Crc32ByTable, true}, {"sliced", Crc32Sliced, true}};
#if defined(QEL_CRC32_FOLDED)
  ways.push_back({"folded", Crc32Folded, Crc32FoldedUsable()});
#endif
#if defined(QEL_CRC32_FOLDED_WIDE)
  ways.push_back({"folded wide", Crc32FoldedWide, Crc32FoldedWideUsable()});
#endif
  return ways;
}

// Every way on its own, against zlib: lengths around the steps of each (8,
// 16, 64 and 256 bytes) and long ones, from every alignment, from running CRCs of
// any value, and a message folded in random pieces.
TEST(Crc32, EveryWayEqualsZlibAtAnyLengthAlignmentAndStart) {
  std::mt19937 random(11);
  std::vector<uint8_t> data(70000 + 64);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  std::vector<size_t> lengths = {0,   1,   7,   8,   15,  16,  17,  63,  64,   65,   79,   80,   127,  128,
                                 129, 191, 255, 256, 257, 271, 272, 511, 512, 767, 1000, 1023, 8192, 70000};
  for (int k = 0; k < 40; ++k) lengths.push_back(random() % 5000);
  for (const Crc32Way& way : EveryCrc32Way()) {
    if (!way.usable) {
      std::printf("the %s CRC-32 is not tested: this processor cannot run it\n", way.name);
      continue;
    }
    for (size_t length : lengths) {
      for (size_t offset : {0u, 1u, 3u, 8u, 13u, 63u}) {
        const uint32_t start = static_cast<uint32_t>(random());
        const uint8_t* at = data.data() + offset;
        // zlib's crc32 complements before and after; these ways do not.
        const uint32_t expected = ~static_cast<uint32_t>(crc32(~start, at, static_cast<uInt>(length)));
        ASSERT_EQ(way.fold(start, at, length), expected) << way.name << " " << length << " bytes at " << offset;
      }
    }
    uint32_t running = 0xFFFFFFFFu;
    for (size_t at = 0; at < 70000;) {
      const size_t piece = std::min<size_t>(70000 - at, random() % 700);
      running = way.fold(running, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(~running, static_cast<uint32_t>(crc32(0, data.data(), 70000))) << way.name << " in pieces";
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
