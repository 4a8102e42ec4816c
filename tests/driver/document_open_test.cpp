// Opening and creating documents as their tags ask, through the operations
// table: modes, the format code, the refusal tag, and closing.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "png/png_page.h"
#include "support/error_codes.h"
#include "tests/common/driver_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/png_builder.h"
#include "tests/common/test_support.h"

namespace {

using namespace testing_support;

class DocumentOpen : public LoadedDriver {
 protected:
  void SetUp() override {
    LoadedDriver::SetUp();
    MemoryDisk::Get().Reset();
  }
  void TearDown() override {
    MemoryDisk::Get().Reset();
    LoadedDriver::TearDown();
  }

  Bytes SmallPng() {
    return PngBuilder(2, 1, 8, 2).FilteredRows(WithFilterNone({1, 2, 3, 4, 5, 6}, 6)).Build();
  }
  std::string PngFile(const std::string& name) {
    std::string path = ScratchFile(name);
    WriteFileBytes(path, SmallPng());
    return path;
  }
  int32_t FormatCodeOf(PngDocument* doc) { return LongOf(ops().DocTags(doc), kTagFormatCode); }
};

TEST_F(DocumentOpen, MissingFileWithoutTheCreateBitFails4515) {
  PngDocument* doc = NewInstance(ops(), ScratchFile("missing.png"), kModeReadWrite);
  EXPECT_EQ(ops().DocOpen(doc), kQelOpenFailed);
  EXPECT_EQ(ops().Error(doc), kQelOpenFailed);
  EXPECT_LT(doc->stream, 0);
  ops().Free(doc);
}

TEST_F(DocumentOpen, CreateBitWithThePngFormatCodeCreatesAnEmptyDocument) {
  const std::string path = ScratchFile("new.png");
  PngDocument* doc = NewInstance(ops(), path, 0x10002);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  EXPECT_EQ(ops().DocOpen(doc), 0);
  EXPECT_EQ(doc->created, 1u);
  EXPECT_EQ(ops().DocPageCount(doc), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  ops().Free(doc);
}

TEST_F(DocumentOpen, CreateWithoutThePngFormatCodeIsRefused) {
  const std::string path = ScratchFile("new.png");
  PngDocument* doc = NewInstance(ops(), path, 0x10002);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x120000);
  EXPECT_EQ(ops().DocOpen(doc), kQelNotPng);
  EXPECT_EQ(ops().Error(doc), kQelNotPng);
  EXPECT_FALSE(std::filesystem::exists(path));
  ops().Free(doc);
}

TEST_F(DocumentOpen, NeverOpenWithCreateMakesTheFileAnew) {
  const std::string path = PngFile("existing.png");
  PngDocument* doc = NewInstance(ops(), path, 0x30000);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  EXPECT_EQ(ops().DocOpen(doc), 0);
  EXPECT_EQ(doc->created, 1u);
  ops().Free(doc);
  EXPECT_EQ(std::filesystem::file_size(path), 0u) << "the existing file was created anew";
}

TEST_F(DocumentOpen, NeverOpenAloneFailsWhateverExists) {
  PngDocument* doc = NewInstance(ops(), PngFile("existing.png"), 0x20000);
  EXPECT_EQ(ops().DocOpen(doc), kQelOpenFailed);
  EXPECT_EQ(ops().Error(doc), kQelOpenFailed);
  ops().Free(doc);
}

TEST_F(DocumentOpen, AnExistingFileThatIsNotPngIsRefusedAndNothingIsCreated) {
  const std::string path = ScratchFile("text.png");
  WriteFileBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'});
  PngDocument* doc = NewInstance(ops(), path, 0x10000);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  EXPECT_EQ(ops().DocOpen(doc), kQelNotPng);
  EXPECT_EQ(ops().Error(doc), kQelNotPng);
  EXPECT_LT(doc->stream, 0) << "the document is closed again";
  EXPECT_EQ(ReadFileBytes(path).size(), 10u);
  ops().Free(doc);
}

TEST_F(DocumentOpen, OpeningAPngFileSetsTheFormatCodeAndNotesTheSize) {
  const std::string path = PngFile("small.png");
  PngDocument* doc = NewInstance(ops(), path, kModeReadWrite);
  EXPECT_EQ(FormatCodeOf(doc), 0);
  EXPECT_EQ(ops().DocOpen(doc), 0);
  EXPECT_EQ(FormatCodeOf(doc), 0x130000);
  EXPECT_EQ(doc->created, 0u);
  EXPECT_EQ(doc->streamPos, 8) << "just after the signature";
  EXPECT_EQ(doc->dataStart, 8u);
  EXPECT_EQ(doc->fileSize, static_cast<int32_t>(SmallPng().size()));
  EXPECT_EQ(ops().DocPageCount(doc), 1);
  ops().Free(doc);
}

TEST_F(DocumentOpen, RefusalTagStopsTheOpenBeforeAnyFileIsTouched) {
  const IOFns disk = MemoryDiskFns();
  MemoryDisk::Get().Put("small.png", SmallPng());
  PngDocument* doc = NewInstance(ops(), "small.png", kModeReadWrite, &disk);
  PutLong(ops().DocTags(doc), kTagRefuse, 0);
  EXPECT_EQ(ops().DocOpen(doc), 0) << "value 0 changes nothing";
  ops().DocClose(doc);
  PutLong(ops().DocTags(doc), kTagRefuse, 1);
  EXPECT_EQ(ops().DocOpen(doc), kQelNotPng);
  EXPECT_EQ(ops().Error(doc), 0) << "not recorded";
  EXPECT_EQ(MemoryDisk::Get().openStreams(), 0);
  ops().Free(doc);
}

// A caller's set without tag 2311: nothing reads or writes a format code,
// and no file can be created, since none can be asked for.
TEST_F(DocumentOpen, CallersSetWithoutFormatTagOpensButNeverCreates) {
  const std::string path = PngFile("small.png");
  TagSet tags = nullptr;
  ASSERT_EQ(TagSetCreate(&tags), 0);
  PutName(tags, path);
  PutLong(tags, kTagOpenMode, kModeReadWrite);
  PngDocument* doc = nullptr;
  ASSERT_EQ(ops().New2(&doc, tags), 0);
  ASSERT_EQ(doc->formatTag, nullptr);
  EXPECT_EQ(ops().DocOpen(doc), 0);
  EXPECT_EQ(TagSetFind(tags, kTagFormatCode), nullptr) << "no tag 2311 appears";
  ops().DocClose(doc);

  const std::string created = ScratchFile("never.png");
  PutName(tags, created);
  PutLong(tags, kTagOpenMode, kModeCreate);
  PutLong(tags, kTagFormatCode, 0x130000);  // added after the instance was made: not taken up
  EXPECT_EQ(ops().DocOpen(doc), kQelNotPng);
  EXPECT_EQ(ops().Error(doc), kQelNotPng);
  EXPECT_FALSE(std::filesystem::exists(created));
  ops().Free(doc);
  TagSetFree(tags);
}

// Without tags 2314, 2323 and 2324 the values count as 0: mode 0 opens for
// reading.
TEST_F(DocumentOpen, MissingModeAndStreamArgumentsCountAsZero) {
  const std::string path = PngFile("small.png");
  TagSet tags = nullptr;
  ASSERT_EQ(TagSetCreate(&tags), 0);
  PutName(tags, path);
  PngDocument* doc = nullptr;
  ASSERT_EQ(ops().New2(&doc, tags), 0);
  EXPECT_EQ(ops().DocOpen(doc), 0);
  PngPage* page = nullptr;
  EXPECT_EQ(ops().PageOpen(doc, &page, 1, 0), 0);
  ops().Free(doc);
  TagSetFree(tags);
}

int32_t streamCalls = 0;
int32_t QEL_API CountingOpen(const char*, int32_t, int32_t, int32_t, int32_t) {
  ++streamCalls;
  return kStreamOpenFailed;
}
int32_t QEL_API CountingCreate(const char*, int32_t, int32_t, int32_t, int32_t) {
  ++streamCalls;
  return 5;
}

TEST_F(DocumentOpen, NameLongerThanItsBufferIsRefusedBeforeAnyStreamIsTouched) {
  // Cut to the buffer, the name would open or create another file.
  IOFns fns = MemoryDiskFns();
  fns.open = CountingOpen;
  fns.create = CountingCreate;
  streamCalls = 0;
  PngDocument* doc = NewInstance(ops(), std::string(300, 'n'), kModeCreate, &fns);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  EXPECT_EQ(ops().DocOpen(doc), kQelOpenFailed);
  EXPECT_EQ(ops().Error(doc), kQelOpenFailed);
  EXPECT_EQ(streamCalls, 0);
  EXPECT_LT(doc->stream, 0);
  PutName(ops().DocTags(doc), std::string(260, 'n'));
  EXPECT_EQ(ops().DocOpen(doc), 0) << "260 characters and the NUL fill the buffer exactly";
  EXPECT_EQ(streamCalls, 2) << "opened, not found, then created";
  doc->stream = -1;  // the counting functions hold no real stream
  ops().Free(doc);
}

TEST_F(DocumentOpen, AnInstanceReusedForANewFileStartsItFromNothing) {
  const IOFns disk = MemoryDiskFns();
  Bytes big = PngBuilder(300, 300, 8, 2).FilteredRows(WithFilterNone(Bytes(270000, 7), 900)).Build();
  MemoryDisk::Get().Put("big.png", big);
  PngDocument* doc = NewInstance(ops(), "big.png", kModeReadWrite, &disk);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  ASSERT_EQ(ops().DocClose(doc), 0);
  PutName(ops().DocTags(doc), "new.png");
  PutLong(ops().DocTags(doc), kTagOpenMode, kModeCreate);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  EXPECT_EQ(doc->fileSize, 0) << "not the size of the file opened before";
  EXPECT_EQ(doc->streamPos, 0);
  ops().Free(doc);
}

TEST_F(DocumentOpen, CloseTakesEveryReadingPageNewestFirstThenTheStream) {
  const IOFns disk = MemoryDiskFns();
  MemoryDisk::Get().Put("small.png", SmallPng());
  PngDocument* doc = NewInstance(ops(), "small.png", kModeReadWrite, &disk);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  PngPage* pages[3] = {};
  for (PngPage*& page : pages) ASSERT_EQ(ops().PageOpen(doc, &page, 1, 0), 0);
  PageLink* link = doc->pageList.next;
  for (int i = 2; i >= 0; --i, link = link->next) EXPECT_EQ(PageOfLink(link), pages[i]) << "newest at the front";
  EXPECT_EQ(link, &doc->pageList);
  EXPECT_EQ(ops().DocClose(doc), 0);
  EXPECT_TRUE(PageListEmpty(doc));
  EXPECT_EQ(doc->stream, -1);
  EXPECT_EQ(MemoryDisk::Get().openStreams(), 0);
  EXPECT_EQ(ops().DocClose(doc), 0) << "a second close does nothing";
  ops().Free(doc);
}

// A second open on an instance whose file is still open closes that file
// first, with its reading pages, as a close would.
TEST_F(DocumentOpen, OpeningAgainWithoutACloseClosesTheFileFirst) {
  const IOFns disk = MemoryDiskFns();
  MemoryDisk::Get().Put("small.png", SmallPng());
  PngDocument* doc = NewInstance(ops(), "small.png", kModeReadWrite, &disk);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  PngPage* page = nullptr;
  ASSERT_EQ(ops().PageOpen(doc, &page, 1, 0), 0);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  EXPECT_EQ(MemoryDisk::Get().openStreams(), 1) << "the first stream is closed";
  EXPECT_TRUE(PageListEmpty(doc)) << "its page with it";
  ASSERT_EQ(ops().PageOpen(doc, &page, 1, 0), 0);
  uint8_t rows[6];
  EXPECT_EQ(ops().PageRead(page, rows, 6), 6);
  ops().Free(doc);
  EXPECT_EQ(MemoryDisk::Get().openStreams(), 0);
}

// The size of an opened file comes from a seek to its end and a seek back:
// when either fails, the open fails with 4517 and leaves no stream open.
TEST_F(DocumentOpen, ASeekThatCannotFindTheSizeFailsTheOpen) {
  const IOFns disk = MemoryDiskFns();
  struct Case {
    int64_t seek;  // after the signature check's seek to 0
    FaultEffect effect;
  };
  const Case cases[] = {{2, FaultEffect::kFail}, {3, FaultEffect::kFail}, {3, FaultEffect::kZero},
                        {3, FaultEffect::kShort}};
  for (const Case& c : cases) {
    MemoryDisk::Get().Reset();
    MemoryDisk::Get().Put("small.png", SmallPng());
    MemoryDisk::Get().faults().callFault = {StreamCall::kSeek, c.seek, c.effect};
    PngDocument* doc = NewInstance(ops(), "small.png", kModeReadWrite, &disk);
    EXPECT_EQ(ops().DocOpen(doc), kQelSeekMissed) << "seek " << c.seek;
    EXPECT_EQ(ops().Error(doc), kQelSeekMissed);
    EXPECT_EQ(doc->stream, -1);
    EXPECT_EQ(MemoryDisk::Get().openStreams(), 0);
    ops().Free(doc);
  }
}

TEST_F(DocumentOpen, PageCheckWithoutResultPointerAnswersLikeThePageCount) {
  PngDocument* doc = NewInstance(ops(), ScratchFile("new.png"), kModeCreate);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  EXPECT_EQ(ops().DocPageCheck(doc, 1, nullptr), 0);
  int32_t result = 0;
  EXPECT_EQ(ops().DocPageCheck(doc, 7, &result), 0);
  EXPECT_EQ(result, 1);
  ops().Free(doc);
}

}  // namespace
