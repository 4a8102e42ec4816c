// The compressor's memory, on the engine linked directly with the memory
// block functions wrapped: what a stream holds grows with its input, and
// every allocation that fails is answered, leaving the stream to go on to
// the same bytes when the run is made again.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/error_codes.h"
#include "support/memory_blocks.h"
#include "tests/zip/deflate_drive.h"
#include "tests/zip/zip_test_data.h"
#include "zip/zip_stream.h"

namespace {
int32_t failCountdown = 0;                // when above 0, the allocation that brings it to 0 fails
std::map<void*, uint32_t>* liveBlocks;    // the blocks the engine holds, by address, with their sizes
uint64_t liveBytes = 0, peakBytes = 0;
bool Refused() { return failCountdown > 0 && --failCountdown == 0; }
void* Counted(void* block, uint32_t size) {
  if (block && liveBlocks) {
    (*liveBlocks)[block] = size;
    liveBytes += size;
    peakBytes = std::max(peakBytes, liveBytes);
  }
  return block;
}
void Uncounted(void* block) {
  if (!block || !liveBlocks) return;
  auto found = liveBlocks->find(block);
  if (found == liveBlocks->end()) return;
  liveBytes -= found->second;
  liveBlocks->erase(found);
}
}  // namespace

// The linker sends the engine's calls of the memory block functions here.
extern "C" void* __real__Z8MemAllocjj(uint32_t size, uint32_t zeroFlag);
extern "C" void* __wrap__Z8MemAllocjj(uint32_t size, uint32_t zeroFlag) {
  return Refused() ? nullptr : Counted(__real__Z8MemAllocjj(size, zeroFlag), size);
}
extern "C" void* __real__Z14MemAllocLockedjj(uint32_t size, uint32_t zeroFlag);
extern "C" void* __wrap__Z14MemAllocLockedjj(uint32_t size, uint32_t zeroFlag) {
  return Refused() ? nullptr : Counted(__real__Z14MemAllocLockedjj(size, zeroFlag), size);
}
extern "C" int __real__Z7MemFreePv(void* block);
extern "C" int __wrap__Z7MemFreePv(void* block) {
  Uncounted(block);
  return __real__Z7MemFreePv(block);
}
extern "C" int __real__Z13MemFreeLockedPv(void* block);
extern "C" int __wrap__Z13MemFreeLockedPv(void* block) {
  Uncounted(block);
  return __real__Z13MemFreeLockedPv(block);
}

namespace {

using deflate_testing::Bytes;
using deflate_testing::kFilteredRows;
using deflate_testing::kPlain;

// Counts the blocks of the test it is made in.
class MemoryCount {
 public:
  MemoryCount() {
    liveBlocks = &blocks_;
    liveBytes = peakBytes = 0;
  }
  ~MemoryCount() { liveBlocks = nullptr; }
  uint64_t Peak() const { return peakBytes; }
  size_t Live() const { return blocks_.size(); }

 private:
  std::map<void*, uint32_t> blocks_;
};

// A stream of the input in pieces of 1000 bytes into buffers of 4096; a run
// that answers -1 (memory ran out) is made again as it was, up to 100 times.
// The stream's bytes, empty when a run failed otherwise.
Bytes DeflateRetrying(const Bytes& input, int32_t level, int32_t* failedRuns) {
  ZipStream zip{};
  Bytes stream;
  *failedRuns = 0;
  while (DeflateCreate(&zip) != 0) ++*failedRuns;
  if (level != kPlain) {
    EXPECT_EQ(DeflateSetLevel(&zip, level & ~kFilteredRows), 0);
    if (level & kFilteredRows) {
      EXPECT_EQ(DeflateSetFilteredRows(&zip), 0);
    }
  }
  uint8_t buffer[4096];
  DeflateSetOutput(&zip, buffer, sizeof buffer);
  size_t given = std::min<size_t>(1000, input.size());
  DeflateSetInput(&zip, input.data(), static_cast<int32_t>(given));
  for (int32_t retries = 0;;) {
    const int32_t result = DeflateRun(&zip);
    if (result == kQelEngineFailed && ++retries < 100) {
      ++*failedRuns;
      continue;
    }
    if (result == kZipOutputFull || result == kZipStreamEnd) {
      stream.insert(stream.end(), zip.outStart, zip.outCurrent);
      DeflateSetOutput(&zip, buffer, sizeof buffer);
      if (result == kZipStreamEnd) break;
    } else if (result == kZipNeedsInput) {
      const size_t piece = std::min<size_t>(1000, input.size() - given);
      DeflateSetInput(&zip, piece ? input.data() + given : nullptr, static_cast<int32_t>(piece));
      given += piece;
    } else {
      ADD_FAILURE() << "run answered " << result;
      stream.clear();
      break;
    }
  }
  EXPECT_EQ(DeflateFree(&zip), 0);
  return stream;
}

TEST(DeflateMemory, WhatALevelStreamHoldsGrowsWithItsInput) {
  // A small image's rows take a small part of what a large one's take; a
  // large one's no more than the window, its tokens and the level's tables.
  const Bytes small = zip_testing::RandomBytes(3000, 5);
  const Bytes large = zip_testing::RandomBytes(400000, 6);
  for (int32_t level = 0; level <= 9; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    int32_t failed = 0;
    uint64_t smallPeak, largePeak;
    {
      MemoryCount count;
      EXPECT_FALSE(DeflateRetrying(small, level, &failed).empty());
      smallPeak = count.Peak();
      EXPECT_EQ(count.Live(), 0u);
    }
    {
      MemoryCount count;
      EXPECT_FALSE(DeflateRetrying(large, level, &failed).empty());
      largePeak = count.Peak();
      EXPECT_EQ(count.Live(), 0u);
    }
    EXPECT_LE(smallPeak, level == 0 ? 64u << 10 : level == 1 ? 256u << 10 : 480u << 10) << smallPeak;
    EXPECT_LE(largePeak, 1280u << 10) << largePeak;
    EXPECT_LT(2 * smallPeak, largePeak) << smallPeak << " of " << largePeak;
  }
}

TEST(DeflateMemory, EveryFailedAllocationIsAnsweredAndTheRunMadeAgainGoesOn) {
  // Failing each allocation in turn of a stream that slides its window and
  // grows its buffers: the stream comes out as without the failure.
  const Bytes input = zip_testing::RandomBytes(150000, 8);
  for (int32_t level : {kPlain, 0, 1, 1 | kFilteredRows, 2, 6, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    int32_t failed = 0;
    const Bytes expected = DeflateRetrying(input, level, &failed);
    ASSERT_FALSE(expected.empty());
    for (int32_t nth = 1;; ++nth) {
      MemoryCount count;
      failCountdown = nth;
      const Bytes stream = DeflateRetrying(input, level, &failed);
      const bool allocationsLeft = failCountdown == 0;
      failCountdown = 0;
      EXPECT_EQ(count.Live(), 0u) << "allocation " << nth;
      EXPECT_TRUE(stream == expected) << "allocation " << nth;
      if (!allocationsLeft) break;
      EXPECT_EQ(failed, 1) << "allocation " << nth;
    }
  }
}

}  // namespace
