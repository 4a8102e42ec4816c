// Pages when memory runs out: every allocation a page makes fails in turn
// (the page record, its buffers, its row buffers, its engine), and each
// failure is answered with -4500 or shows at the engine's first run, with
// nothing left behind (the sanitizer build checks the leaks). The driver's
// modules are linked here directly, with the memory block functions wrapped.
// The blocks that closed pages leave for the next (support/spare_blocks.h)
// are freed before each count and each refusal, so that every page makes its
// own.

#include <gtest/gtest.h>

#include <vector>

#include "host/dodevovn.h"
#include "png/png_page.h"
#include "support/error_codes.h"
#include "support/memory_blocks.h"
#include "support/spare_blocks.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/png_builder.h"
#include "tests/common/subformat_images.h"
#include "tests/common/zlib_png_reader.h"

namespace {
int32_t failCountdown = 0;  // when above 0, the allocation that brings it to 0 fails
int64_t liveBlocks = 0;     // blocks and records the driver holds
bool Refused() { return failCountdown > 0 && --failCountdown == 0; }
void* Counted(void* block) {
  if (block) ++liveBlocks;
  return block;
}
}  // namespace

// The linker sends the driver's calls of the memory block functions here.
extern "C" void* __real__Z8MemAllocjj(uint32_t size, uint32_t zeroFlag);
extern "C" void* __wrap__Z8MemAllocjj(uint32_t size, uint32_t zeroFlag) {
  return Refused() ? nullptr : Counted(__real__Z8MemAllocjj(size, zeroFlag));
}
extern "C" void* __real__Z11RecordAllocj(uint32_t size);
extern "C" void* __wrap__Z11RecordAllocj(uint32_t size) {
  return Refused() ? nullptr : Counted(__real__Z11RecordAllocj(size));
}
extern "C" void* __real__Z14MemAllocLockedjj(uint32_t size, uint32_t zeroFlag);
extern "C" void* __wrap__Z14MemAllocLockedjj(uint32_t size, uint32_t zeroFlag) {
  return Refused() ? nullptr : Counted(__real__Z14MemAllocLockedjj(size, zeroFlag));
}
extern "C" int __real__Z7MemFreePv(void* block);
extern "C" int __wrap__Z7MemFreePv(void* block) {
  if (block) --liveBlocks;
  return __real__Z7MemFreePv(block);
}
extern "C" int __real__Z13MemFreeLockedPv(void* block);
extern "C" int __wrap__Z13MemFreeLockedPv(void* block) {
  if (block) --liveBlocks;
  return __real__Z13MemFreeLockedPv(block);
}
extern "C" void __real__Z10RecordFreePv(void* record);
extern "C" void __wrap__Z10RecordFreePv(void* record) {
  if (record) --liveBlocks;
  __real__Z10RecordFreePv(record);
}

namespace {

using namespace testing_support;

QelDriverOps DriverOps() {
  QelDriverOps ops;
  int32_t version = 0;
  QelIFSetup(&version, &ops);
  return ops;
}

class PageAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryDisk::Get().Reset();
    disk_ = MemoryDiskFns();
  }
  void TearDown() override { MemoryDisk::Get().Reset(); }

  const QelDriverOps ops_ = DriverOps();
  IOFns disk_;
};

TEST_F(PageAllocation, EveryFailedAllocationOfAReadingPageIsAnsweredCleanly) {
  // A plain grey image; and an interlaced 16-bit RGBA one read as 8-bit RGB,
  // whose page holds its even rows and a converted row as well.
  Bytes rgba(30 * 10 * 8);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i % 8 < 6 ? 7 : 0xFF);
  struct Case {
    Bytes file;
    uint32_t options;
    Bytes rows;
    int32_t allocations;  // what a page makes: the record, two buffers, the engine, the rows
  };
  const Case cases[] = {
      {PngBuilder(30, 10, 8, 0).FilteredRows(WithFilterNone(Bytes(300, 7), 30)).Build(), 0, Bytes(300, 7), 6},
      {PngBuilder(30, 10, 16, 6).Ihdr(IhdrData(30, 10, 16, 6, 1)).FilteredRows(Adam7Filtered(rgba, 30, 10, 64)).Build(),
       kQelPngOptionReadAll | kQelPngOptionScale16, Bytes(900, 7), 8},
  };
  for (const Case& c : cases) {
    MemoryDisk::Get().Put("image.png", c.file);
    for (int32_t nth = 1;; ++nth) {
      ASSERT_LT(nth, 50);
      OpenedImage opened = OpenForReadingWithOptions(ops_, "image.png", c.options, &disk_);
      ASSERT_EQ(opened.pageStatus, 0);
      ASSERT_EQ(ops_.PageClose(opened.page), 0);
      ReleaseSpareBlocks();
      PngPage* page = reinterpret_cast<PngPage*>(0x1234);
      failCountdown = nth;
      const int32_t status = ops_.PageOpen(opened.doc, &page, 1, 0);
      const bool refusedAtOpen = failCountdown == 0;
      failCountdown = 0;
      if (status != 0) {
        EXPECT_EQ(status, kQelNoMemory) << "allocation " << nth;
        EXPECT_EQ(ops_.Error(opened.doc), kQelNoMemory);
        EXPECT_EQ(page, reinterpret_cast<PngPage*>(0x1234));
        EXPECT_TRUE(PageListEmpty(opened.doc));
      } else if (refusedAtOpen) {
        // The engine could not be made: its first run says so.
        uint8_t buffer[300];
        EXPECT_EQ(ops_.PageRead(page, buffer, 300), -1) << "allocation " << nth;
        EXPECT_EQ(ops_.Error(opened.doc), kQelEngineFailed);
        EXPECT_EQ(ops_.PageClose(page), 0);
      } else {
        EXPECT_GT(nth, c.allocations) << "each allocation of the page was refused once";
        ReadBack back = ReadAll(ops_, opened.doc, page, 1000);
        EXPECT_EQ(back.bytes, c.rows);
        EXPECT_EQ(ops_.PageClose(page), 0);
        ops_.Free(opened.doc);
        break;
      }
      ops_.Free(opened.doc);
    }
  }
}

TEST_F(PageAllocation, EveryFailedAllocationOfAWritingPageIsAnsweredCleanly) {
  ImageLayout layout;
  layout.width = 30;
  layout.height = 10;
  const Bytes rows(300, 9);
  for (int32_t nth = 1;; ++nth) {
    ASSERT_LT(nth, 50);
    PngDocument* doc = NewInstance(ops_, "out.png", kModeCreateAnew, &disk_);
    PutLong(ops_.DocTags(doc), kTagFormatCode, 0x130000);
    ASSERT_EQ(ops_.DocOpen(doc), 0);
    ReleaseSpareBlocks();
    PngPage* page = reinterpret_cast<PngPage*>(0x1234);
    failCountdown = nth;
    const int32_t open = ops_.PageOpen(doc, &page, 1, 1);
    if (open != 0) {
      failCountdown = 0;
      EXPECT_EQ(open, kQelNoMemory) << "allocation " << nth;
      EXPECT_EQ(ops_.Error(doc), kQelNoMemory);
      EXPECT_EQ(page, reinterpret_cast<PngPage*>(0x1234));
      ops_.Free(doc);
      continue;
    }
    ASSERT_EQ(PutImageTags(ops_.PageTags(page), layout), 0);
    const int32_t written = ops_.PageWrite(page, rows.data(), 300);
    const bool refused = failCountdown == 0;
    failCountdown = 0;
    const int32_t closed = ops_.PageClose(page);
    if (!refused) {
      EXPECT_GT(nth, 6) << "the record, two buffers, the engine and two rows were each refused once";
      EXPECT_EQ(written, 0);
      EXPECT_EQ(closed, 0);
      ops_.Free(doc);
      break;
    }
    // The row buffers (-4500, the header's failure) or the engine (-1).
    EXPECT_TRUE(written == kQelNoMemory || written == -1) << written << " at allocation " << nth;
    EXPECT_EQ(closed, kQelEngineFailed) << "no image to finish";
    EXPECT_EQ(doc->imageWritten, 0u);
    ops_.Free(doc);
  }
}

// An instance freed while the host still holds a writing page releases the
// page with it: its record, buffers, row buffers and engine.
TEST_F(PageAllocation, FreeingAnInstanceReleasesAWritingPageLeftOpen) {
  ImageLayout layout;
  layout.width = 30;
  layout.height = 10;
  ReleaseSpareBlocks();
  const int64_t before = liveBlocks;
  PngDocument* doc = NewInstance(ops_, "out.png", kModeCreateAnew, &disk_);
  PutLong(ops_.DocTags(doc), kTagFormatCode, 0x130000);
  ASSERT_EQ(ops_.DocOpen(doc), 0);
  PngPage* page = nullptr;
  ASSERT_EQ(ops_.PageOpen(doc, &page, 1, 1), 0);
  ASSERT_EQ(PutImageTags(ops_.PageTags(page), layout), 0);
  const Bytes row(30, 5);
  ASSERT_EQ(ops_.PageWrite(page, row.data(), 30), 0);
  EXPECT_GT(liveBlocks, before + 6);
  EXPECT_EQ(ops_.Free(doc), 0);
  ReleaseSpareBlocks();
  EXPECT_EQ(liveBlocks, before) << "nothing of the page or its engine is left";
  EXPECT_EQ(MemoryDisk::Get().openStreams(), 0);
}

// The allocation-failure campaign: a host's whole session with each subformat
// (an instance, a created file, its image written in pieces, then read back in
// pieces on the same document) while the nth allocation fails, for every n
// the session reaches, of the driver's blocks and records and, in a second
// pass, of the tag library. Every failure is answered; a session that
// answered no failure wrote and read the image whole; nothing is left behind.
struct SessionOutcome {
  bool failed = false;  // some operation answered a failure
  Bytes file;           // what the disk holds afterwards
  Bytes readBack;       // the rows read on the same document
};

SessionOutcome WriteAndReadBack(const QelDriverOps& ops, const IOFns& disk, const SubformatImage& image) {
  MemoryDisk::Get().Reset();
  SessionOutcome outcome;
  const WriteOutcome written = WriteImage(ops, "out.png", image.layout, image.rows, 29, &disk);
  outcome.failed = !written.doc || written.docStatus != 0 || written.pageStatus != 0 || written.tagStatus != 0 ||
                   written.writeFailure != 0 || written.closeStatus != 0;
  if (!written.doc) return outcome;
  PngPage* page = nullptr;
  if (!outcome.failed) {
    if (ops.PageOpen(written.doc, &page, 1, 0) != 0) {
      outcome.failed = true;
    } else {
      ReadBack back = ReadAll(ops, written.doc, page, 31);
      outcome.failed = back.failure != 0 || back.bytes.size() != image.rows.size();
      outcome.readBack = back.bytes;
    }
  }
  EXPECT_EQ(ops.Free(written.doc), 0);
  // A host that ignores a failed put of the file name (as this one does)
  // writes under another name: the file is whichever one the session made.
  const std::vector<std::string> names = MemoryDisk::Get().Names();
  if (names.size() == 1) outcome.file = MemoryDisk::Get().At(names[0]);
  EXPECT_EQ(MemoryDisk::Get().openStreams(), 0);
  return outcome;
}

TEST_F(PageAllocation, EveryFailedAllocationOfAWholeSessionIsAnsweredForEverySubformat) {
  for (const SubformatImage& image : SubformatImages()) {
    SCOPED_TRACE(image.name);
    for (const bool tagLibrary : {false, true}) {
      for (int32_t nth = 1;; ++nth) {
        ASSERT_LT(nth, 500);
        SCOPED_TRACE(testing::Message() << (tagLibrary ? "tag library " : "driver ") << "allocation " << nth);
        ReleaseSpareBlocks();
        const int64_t before = liveBlocks;
        if (tagLibrary)
          TagLibraryFailAllocation(nth);
        else
          failCountdown = nth;
        const SessionOutcome outcome = WriteAndReadBack(ops_, disk_, image);
        const bool reached = tagLibrary ? TagLibraryFailAllocation(0) == 0 : failCountdown == 0;
        failCountdown = 0;
        ReleaseSpareBlocks();
        EXPECT_EQ(liveBlocks, before) << "every block and record is released";
        if (!outcome.failed) {
          EXPECT_EQ(outcome.readBack, image.rows) << "a session without a failure has the image whole";
          const ZlibPngImage file = ReadPngWithZlib(outcome.file);
          EXPECT_EQ(file.error, "");
          EXPECT_EQ(file.rows, image.rows);
        }
        if (!reached) break;
      }
    }
  }
}

}  // namespace
