// Blocks kept between their uses: a block given back is the next one taken,
// no more are kept than the kind allows, a kept record is zero-filled again,
// and threads taking and giving at once never hold the same block.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "support/spare_blocks.h"

namespace {

TEST(SpareBlocks, AGivenBlockIsTheNextTakenUpToAsManyAsAreKept) {
  static SpareBlocks spares(4096, 2);  // a kind is a static object, as the driver's are
  void* first = spares.Take();
  void* second = spares.Take();
  void* third = spares.Take();
  ASSERT_TRUE(first && second && third);
  std::memset(third, 1, 4096);  // a whole block of the size
  spares.Give(first);
  spares.Give(second);
  spares.Give(third);  // two are kept: this one goes to the heap
  spares.Give(nullptr);
  const std::set<void*> taken = {spares.Take(), spares.Take()};
  EXPECT_EQ(taken, (std::set<void*>{first, second}));
  void* fresh = spares.Take();
  EXPECT_EQ(taken.count(fresh), 0u) << "none is kept any more";
  spares.Give(fresh);
  for (void* block : taken) spares.Give(block);
  ReleaseSpareBlocks();
  void* afterRelease = spares.Take();
  ASSERT_NE(afterRelease, nullptr);
  spares.Give(afterRelease);
}

TEST(SpareBlocks, AKeptRecordIsZeroFilledAgainWhenTaken) {
  static SpareBlocks records(300, 1, SpareBlocks::Kind::kRecords);
  auto* record = static_cast<uint8_t*>(records.Take());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::count(record, record + 300, 0), 300);
  std::memset(record, 0xA5, 300);
  records.Give(record);
  auto* again = static_cast<uint8_t*>(records.Take());
  EXPECT_EQ(again, record);
  EXPECT_EQ(std::count(again, again + 300, 0), 300) << "a record starts at 0";
  records.Give(again);
}

TEST(SpareBlocks, ThreadsTakingAndGivingAtOnceNeverShareABlock) {
  static SpareBlocks spares(256, 2);
  std::atomic<bool> shared{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &shared] {
      for (int i = 0; i < 2000; ++i) {
        auto* block = static_cast<uint8_t*>(spares.Take());
        if (!block) continue;
        std::memset(block, t, 256);
        std::this_thread::yield();
        for (int k = 0; k < 256; ++k)
          if (block[k] != t) shared = true;
        spares.Give(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(shared) << "a block was held by two threads";
}

}  // namespace
