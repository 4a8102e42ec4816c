// Position tracking of the chunk I/O, and the signature check and write, on a
// document whose stream lives in memory.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "png/chunk_io.h"
#include "png/signature.h"
#include "support/error_codes.h"
#include "tests/common/memory_disk.h"

namespace {

using testing_support::MemoryDisk;

// Each test drives the document's read, write and seek functions over a stream held in memory,
// then compares their answers with the position and size the document keeps. The fixture starts
// with a cleared document and no stream, so a test has to call OpenFile or CreateFile before it
// reads or writes. Tests look at the stored bytes and switch on faults through the one shared
// disk, which is reset before and after each test.
class ChunkIo : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryDisk::Get().Reset();
    // Has to come before io is set, since it clears the whole document; the exact positions and
    // sizes expected below count from this zero.
    std::memset(&doc_, 0, sizeof doc_);
    doc_.io = testing_support::MemoryDiskFns();
  }
  void TearDown() override { MemoryDisk::Get().Reset(); }

  void OpenFile(std::vector<uint8_t> bytes) {
    MemoryDisk::Get().Put("file", std::move(bytes));
    doc_.stream = MemoryDisk::Get().Open("file");
  }
  void CreateFile() { doc_.stream = MemoryDisk::Get().Create("file"); }

  PngDocument doc_;
};

const std::vector<uint8_t> kSignatureBytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

TEST_F(ChunkIo, WritesRaiseFileSizeOnlyWhenTheyEndBeyondIt) {
  CreateFile();
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(DocWrite(&doc_, bytes, 8), 0);
  EXPECT_EQ(doc_.streamPos, 8);
  EXPECT_EQ(doc_.fileSize, 8);
  EXPECT_EQ(DocSeek(&doc_, 0, 0), 0);
  EXPECT_EQ(DocWrite(&doc_, bytes, 8), 0);
  EXPECT_EQ(doc_.fileSize, 8);
  // The rewrite ended at 8 again, so three more bytes end at 11 and raise the size.
  EXPECT_EQ(DocWrite(&doc_, bytes, 3), 0);
  EXPECT_EQ(doc_.fileSize, 11);
}

TEST_F(ChunkIo, ARefusedWriteLosesThePositionUntilTheNextSeek) {
  CreateFile();
  const uint8_t bytes[4] = {1, 2, 3, 4};
  ASSERT_EQ(DocWrite(&doc_, bytes, 4), 0);
  MemoryDisk::Get().faults().writeBudget = 4;
  uint32_t crc = 0xFFFFFFFFu;
  EXPECT_EQ(DocWriteCrc(&doc_, bytes, 4, &crc), kQelWriteRefused);
  EXPECT_EQ(doc_.streamPos, -1);
  EXPECT_EQ(doc_.fileSize, 4);
  EXPECT_NE(crc, 0xFFFFFFFFu) << "the bytes are in the CRC although the write failed";
  EXPECT_EQ(DocSeek(&doc_, 2, 0), 2);
  EXPECT_EQ(doc_.streamPos, 2);
}

TEST_F(ChunkIo, ShortAndFailedReadsAnswer4415) {
  OpenFile({1, 2, 3, 4, 5});
  uint8_t buffer[8];
  EXPECT_EQ(DocReadExact(&doc_, buffer, 8), kQelShortRead);
  EXPECT_EQ(doc_.streamPos, 5) << "advanced by the bytes actually read";
  doc_.stream = 999;  // a read the stream functions refuse
  EXPECT_EQ(DocReadExact(&doc_, buffer, 1), kQelShortRead);
  EXPECT_EQ(doc_.streamPos, 5);
}

TEST_F(ChunkIo, SeekKeepsWhateverTheStreamAnswers) {
  OpenFile({1, 2, 3});
  EXPECT_EQ(DocSeek(&doc_, 0, 2), 3);
  EXPECT_EQ(doc_.streamPos, 3);
  // Ten back from position 3 would be -7, before the start of the file.
  EXPECT_LT(DocSeek(&doc_, -10, 1), 0);
  EXPECT_LT(doc_.streamPos, 0) << "a failure code is kept as the position";
}

TEST_F(ChunkIo, SignatureCheckOnShortWrongAndRightFiles) {
  struct Case {
    std::vector<uint8_t> file;
    int32_t answer;
  };
  std::vector<uint8_t> wrongFirst = kSignatureBytes;
  wrongFirst[0] = 0x88;
  std::vector<uint8_t> png = kSignatureBytes;
  png.insert(png.end(), 20, 0);
  const Case cases[] = {{{0x89, 0x50, 0x4E}, kQelShortRead}, {wrongFirst, kQelNotPng}, {png, 0}};
  for (const Case& c : cases) {
    MemoryDisk::Get().Reset();
    OpenFile(c.file);
    // A marker that has to survive the short and the wrong file: dataStart changes only when the
    // signature matches.
    doc_.dataStart = 1234;
    EXPECT_EQ(CheckSignature(&doc_), c.answer) << c.file.size() << " bytes";
    EXPECT_EQ(doc_.dataStart, c.answer == 0 ? 8u : 1234u);
    if (c.answer == 0) {
      EXPECT_EQ(doc_.streamPos, 8);
    }
  }
}

TEST_F(ChunkIo, ASeekToZeroThatAnswersAnythingElseRefusesTheSignature) {
  std::vector<uint8_t> png = kSignatureBytes;
  OpenFile(png);
  MemoryDisk::Get().faults().seekToZeroAnswers1 = true;
  EXPECT_EQ(CheckSignature(&doc_), kQelSeekMissed);
  CreateFile();
  // The fault is still on, so the seek answers 1; a test for negative codes alone would let that
  // through and write at an unconfirmed position.
  EXPECT_EQ(WriteSignature(&doc_), kQelSeekMissed) << "a positive answer is no success";
  EXPECT_TRUE(MemoryDisk::Get().At("file").empty()) << "nothing is written";
}

TEST_F(ChunkIo, WriteSignaturePutsTheEightBytesAtTheStart) {
  CreateFile();
  const uint8_t filler[3] = {9, 9, 9};
  // Moves the position to 3, so the signature reaches the start only if WriteSignature seeks there
  // itself. Its bytes then cover the filler, which leaves eight in the file, not eleven.
  ASSERT_EQ(DocWrite(&doc_, filler, 3), 0);
  EXPECT_EQ(WriteSignature(&doc_), 0);
  EXPECT_EQ(MemoryDisk::Get().At("file"), kSignatureBytes);
  EXPECT_EQ(doc_.streamPos, 8);
}

}  // namespace
