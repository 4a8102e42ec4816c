// The stream-fault campaign: every call of read, write and seek, one at a
// time, fails, comes up short or answers 0, across a full read and a full
// write of every subformat. Whatever call misbehaves, the driver answers: the
// rows a read serves are always the image's first rows, an image that is not
// whole is never reported as read or written whole, and no stream stays open
// once the instance is freed (the sanitizer build checks the memory).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/error_codes.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/memory_disk_fixture.h"
#include "tests/common/png_builder.h"
#include "tests/common/subformat_images.h"
#include "tests/common/zlib_png_reader.h"

namespace {

using namespace testing_support;

struct Misbehaviour {
  StreamCall call;
  FaultEffect effect;
};

// A write that answers 0 has written everything as far as anyone can know, so
// a write only fails or comes up short.
const Misbehaviour kReadMisbehaviours[] = {
    {StreamCall::kRead, FaultEffect::kFail},  {StreamCall::kRead, FaultEffect::kShort},
    {StreamCall::kRead, FaultEffect::kZero},  {StreamCall::kSeek, FaultEffect::kFail},
    {StreamCall::kSeek, FaultEffect::kShort}, {StreamCall::kSeek, FaultEffect::kZero},
};
const Misbehaviour kWriteMisbehaviours[] = {
    {StreamCall::kWrite, FaultEffect::kFail}, {StreamCall::kWrite, FaultEffect::kShort},
    {StreamCall::kSeek, FaultEffect::kFail},  {StreamCall::kSeek, FaultEffect::kShort},
    {StreamCall::kSeek, FaultEffect::kZero},
};

const char* CallName(StreamCall call) {
  return call == StreamCall::kRead ? "read" : call == StreamCall::kWrite ? "write" : "seek";
}
const char* EffectName(FaultEffect effect) {
  return effect == FaultEffect::kFail ? "fails" : effect == FaultEffect::kShort ? "comes up short" : "answers 0";
}

int64_t CallsOf(StreamCall call) {
  const MemoryDisk& disk = MemoryDisk::Get();
  return call == StreamCall::kRead ? disk.readCalls() : call == StreamCall::kWrite ? disk.writeCalls() : disk.seekCalls();
}

constexpr int32_t kPiece = 13;  // requests and writes end anywhere inside a row

class StreamFaults : public DriverOnMemoryDisk {
 protected:
  struct ReadOutcome {
    Bytes served;
    bool failed = false;  // some answer was a failure other than the ordinary end of the data
  };

  // Opens the file and reads it in requests of kPiece bytes, going on after
  // a failed request (up to three) to see what the page does next.
  ReadOutcome ReadUnder(const Bytes& file, const CallFault& fault) {
    MemoryDisk& disk = MemoryDisk::Get();
    disk.Reset();
    disk.Put("image.png", file);
    disk.faults().callFault = fault;
    ReadOutcome outcome;
    PngDocument* doc = NewInstance(ops(), "image.png", kModeReadWrite, &disk_);
    PngPage* page = nullptr;
    if (ops().DocOpen(doc) != 0 || ops().PageOpen(doc, &page, 1, 0) != 0) {
      outcome.failed = true;
    } else {
      Bytes buffer(kPiece);
      for (int32_t failures = 0; failures < 3;) {
        const int32_t answer = ops().PageRead(page, buffer.data(), kPiece);
        if (answer < 0) {
          if (ops().Error(doc) == kQelDataUsedUp && !outcome.failed) break;
          outcome.failed = true;
          ++failures;
          continue;
        }
        outcome.served.insert(outcome.served.end(), buffer.begin(), buffer.begin() + answer);
        if (answer < kPiece) break;
      }
    }
    ops().Free(doc);
    EXPECT_EQ(disk.openStreams(), 0) << "the instance leaves no stream open";
    return outcome;
  }

  // Every call of each misbehaving kind in turn, until the calls of a run no
  // longer reach it.
  void ReadCampaign(const Bytes& file, const Bytes& rows) {
    for (const Misbehaviour& m : kReadMisbehaviours) {
      for (int64_t at = 1;; ++at) {
        SCOPED_TRACE(testing::Message() << CallName(m.call) << " " << at << " " << EffectName(m.effect));
        const ReadOutcome outcome = ReadUnder(file, {m.call, at, m.effect});
        const bool reached = CallsOf(m.call) >= at;
        ASSERT_LE(outcome.served.size(), rows.size());
        ASSERT_TRUE(std::equal(outcome.served.begin(), outcome.served.end(), rows.begin()))
            << "the rows served are the image's first";
        if (outcome.served != rows) {
          EXPECT_TRUE(outcome.failed) << "an image cut short is reported";
        }
        if (!reached) {
          EXPECT_FALSE(outcome.failed);
          EXPECT_EQ(outcome.served, rows);
          break;
        }
        ASSERT_LT(at, 1000);
      }
    }
  }

  // Creates out.png and writes the image in calls of kPiece bytes. True when
  // every answer was a success; then the file must be the image.
  bool WriteUnder(const SubformatImage& image, const CallFault& fault) {
    MemoryDisk& disk = MemoryDisk::Get();
    disk.Reset();
    disk.faults().callFault = fault;
    const WriteOutcome outcome = WriteImage(ops(), "out.png", image.layout, image.rows, kPiece, &disk_);
    const bool succeeded = outcome.docStatus == 0 && outcome.pageStatus == 0 && outcome.tagStatus == 0 &&
                           outcome.writeFailure == 0 && outcome.closeStatus == 0;
    if (outcome.docStatus == 0) {
      EXPECT_EQ(ops().DocPageCount(outcome.doc), succeeded ? 1 : 0) << "only a whole image counts as a page";
    }
    ops().Free(outcome.doc);
    EXPECT_EQ(disk.openStreams(), 0) << "the instance leaves no stream open";
    return succeeded;
  }
};

// The files the driver writes, read back under every fault.
TEST_F(StreamFaults, ReadingEverySubformatUnderEveryFaultServesOnlyTheImagesRows) {
  for (const SubformatImage& image : SubformatImages()) {
    SCOPED_TRACE(image.name);
    MemoryDisk::Get().Reset();
    const WriteOutcome written = WriteImage(ops(), "clean.png", image.layout, image.rows, 1 << 20, &disk_);
    ASSERT_EQ(written.closeStatus, 0);
    ops().Free(written.doc);
    const Bytes file = MemoryDisk::Get().At("clean.png");
    ReadCampaign(file, image.rows);
  }
}

// Image data in several IDAT chunks, one of them empty, with chunks to skip
// before and after: the header reader's skips and the walk between chunks
// meet every fault too.
TEST_F(StreamFaults, ReadingAcrossChunksUnderEveryFaultServesOnlyTheImagesRows) {
  const SubformatImage& colour = SubformatImages().back();
  const Bytes file = PngBuilder(37, 5, 8, 2)
                         .Before("tEXt", Bytes(20, 'b'))
                         .FilteredRows(WithFilterNone(colour.rows, 37 * 3))
                         .IdatSizes({40, 0, 60, 1})
                         .After("tEXt", Bytes(30, 'a'))
                         .Build();
  const ZlibPngImage reference = ReadPngWithZlib(file);
  ASSERT_EQ(reference.error, "");
  ASSERT_EQ(reference.rows, colour.rows);
  ReadCampaign(file, colour.rows);
}

// An IDAT chunk with a damaged CRC, read under every fault: however the
// stream delivers the chunk, its CRC and the walk to the next chunk, no read
// ends with the whole image. (A short read in that walk once left the last
// portion of the chunk that ends the zlib stream to be decoded unchecked.)
TEST_F(StreamFaults, ADamagedIdatCrcFailsTheReadUnderEveryFault) {
  struct Case {
    const char* name;
    std::vector<size_t> idatSizes;  // the split, the last chunk taking the rest
    size_t damagedChunk;            // which IDAT chunk's CRC is wrong
  };
  const Case cases[] = {
      {"one IDAT chunk", {}, 0},
      {"the first of four", {40, 60, 1}, 0},
      {"the last of four, which ends the stream", {40, 60, 1}, 3},
  };
  const SubformatImage& colour = SubformatImages().back();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PngBuilder builder(37, 5, 8, 2);
    builder.FilteredRows(WithFilterNone(colour.rows, 37 * 3));
    if (!c.idatSizes.empty()) builder.IdatSizes(c.idatSizes);
    Bytes file = builder.Build();
    size_t idats = 0;
    for (size_t at = 8; at + 12 <= file.size();) {
      const size_t length = size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 | size_t{file[at + 2]} << 8 | file[at + 3];
      if (std::string(file.begin() + static_cast<ptrdiff_t>(at) + 4, file.begin() + static_cast<ptrdiff_t>(at) + 8) ==
              "IDAT" &&
          idats++ == c.damagedChunk)
        file[at + 8 + length] ^= 0x01;  // the first byte of its CRC
      at += 12 + length;
    }
    ASSERT_GT(idats, c.damagedChunk);
    for (const Misbehaviour& m : kReadMisbehaviours) {
      for (int64_t call = 1;; ++call) {
        SCOPED_TRACE(testing::Message() << CallName(m.call) << " " << call << " " << EffectName(m.effect));
        const ReadOutcome outcome = ReadUnder(file, {m.call, call, m.effect});
        EXPECT_TRUE(outcome.failed);
        ASSERT_LT(outcome.served.size(), colour.rows.size()) << "the damaged image is never served whole";
        ASSERT_TRUE(std::equal(outcome.served.begin(), outcome.served.end(), colour.rows.begin()));
        if (CallsOf(m.call) < call) break;
        ASSERT_LT(call, 1000);
      }
    }
  }
}

TEST_F(StreamFaults, WritingEverySubformatUnderEveryFaultIsReportedOrWhole) {
  for (const SubformatImage& image : SubformatImages()) {
    SCOPED_TRACE(image.name);
    for (const Misbehaviour& m : kWriteMisbehaviours) {
      for (int64_t at = 1;; ++at) {
        SCOPED_TRACE(testing::Message() << CallName(m.call) << " " << at << " " << EffectName(m.effect));
        const bool succeeded = WriteUnder(image, {m.call, at, m.effect});
        const bool reached = CallsOf(m.call) >= at;
        if (succeeded) {
          const ZlibPngImage written = ReadPngWithZlib(MemoryDisk::Get().At("out.png"));
          EXPECT_EQ(written.error, "") << "a write reported whole is a sound file";
          EXPECT_EQ(written.rows, image.rows);
        }
        if (!reached) {
          EXPECT_TRUE(succeeded);
          break;
        }
        ASSERT_LT(at, 1000);
      }
    }
  }
}

}  // namespace
