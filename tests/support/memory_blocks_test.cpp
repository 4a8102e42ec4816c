// Plain and locked memory blocks.

#include <gtest/gtest.h>

#include <cstring>

#include "support/memory_blocks.h"

namespace {

TEST(MemoryBlocks, ZeroFlagGivesZeroFilledBlocks) {
  // Sizes run from a single byte to 1 MiB, with 32769 lying one past a power of two.
  for (uint32_t size : {1u, 8192u, 32769u, 1u << 20}) {
    auto* plain = static_cast<uint8_t*>(MemAlloc(size, 1));
    auto* locked = static_cast<uint8_t*>(MemAllocLocked(size, 1));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(locked, nullptr);
    for (uint32_t i = 0; i < size; ++i) {
      ASSERT_EQ(plain[i], 0) << size;
      ASSERT_EQ(locked[i], 0) << size;
    }
    EXPECT_EQ(MemFree(plain), 0);
    EXPECT_EQ(MemFreeLocked(locked), 0);
  }
}

TEST(MemoryBlocks, OnlyBitZeroOfTheFlagCounts) {
  // Flag 2 leaves the contents undefined: the block must simply be usable.
  auto* block = static_cast<uint8_t*>(MemAlloc(4096, 2));
  ASSERT_NE(block, nullptr);
  // Filling the whole block and reading its last byte back shows that all 4096 bytes can be used.
  std::memset(block, 0xA5, 4096);
  EXPECT_EQ(block[4095], 0xA5);
  MemFree(block);
  // 3 has bit 0 set beside bit 1, so the block must still come zeroed.
  auto* zeroed = static_cast<uint8_t*>(MemAlloc(4096, 3));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(zeroed[i], 0);
  MemFree(zeroed);
}

TEST(MemoryBlocks, LockedBlockIsFoundFromItsPointerAlone) {
  // Many locked blocks freed in another order than they were made.
  void* blocks[64];
  for (int i = 0; i < 64; ++i) {
    // Sizes grow from 1000 to 1000 + 63 * 37 = 3331 bytes, and each block is filled with its own
    // index.
    blocks[i] = MemAllocLocked(1000 + i * 37, 0);
    ASSERT_NE(blocks[i], nullptr);
    std::memset(blocks[i], i, 1000 + i * 37);
  }
  // The odd blocks go first, from 63 down to 1; the even ones must survive that. Index 999 is the
  // last byte that even the smallest block has.
  for (int i = 63; i >= 0; i -= 2) EXPECT_EQ(MemFreeLocked(blocks[i]), 0);
  for (int i = 0; i < 64; i += 2) {
    EXPECT_EQ(static_cast<uint8_t*>(blocks[i])[999], i) << "a block keeps its address and contents";
    EXPECT_EQ(MemFreeLocked(blocks[i]), 0);
  }
}

TEST(MemoryBlocks, ReleasingNullIsHarmless) {
  EXPECT_EQ(MemFree(nullptr), 0);
  EXPECT_EQ(MemFreeLocked(nullptr), 0);
}

TEST(MemoryBlocks, RecordsComeZeroFilled) {
  auto* record = static_cast<uint8_t*>(RecordAlloc(3000));
  ASSERT_NE(record, nullptr);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(record[i], 0);
  RecordFree(record);
}

}  // namespace
