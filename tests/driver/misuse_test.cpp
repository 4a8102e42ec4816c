// What a careless host can hand the driver: null instances, pages, result
// pointers, buffers and records, and stream records with functions left out.
// Every call answers a clear failure and touches nothing; where the operation
// records its failures and there is an instance, the code is recorded too.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "png/png_page.h"
#include "support/error_codes.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/memory_disk_fixture.h"
#include "tests/common/png_builder.h"

namespace {

using namespace testing_support;

// Must differ from every code the case table expects to find recorded, because the loop skips its
// check on this value.
constexpr int32_t kNotRecorded = 1;  // the operation records nothing, or has no instance to record on

// Keeps one document in each direction open through a test, so that a refused call can be followed
// by real work on the same pages to show they were not disturbed.
class Misuse : public DriverOnMemoryDisk {
 protected:
  // One row of two RGB pixels at 8 bits: 2 x 3 = 6 bytes, which is the row length passed to
  // WithFilterNone and the count the reads below expect.
  const Bytes kRows = {1, 2, 3, 4, 5, 6};
  Bytes SmallPng() { return PngBuilder(2, 1, 8, 2).FilteredRows(WithFilterNone(kRows, 6)).Build(); }

  // A document with a reading page, and a created one with a writing page.
  void SetUp() override {
    DriverOnMemoryDisk::SetUp();
    reading_ = OpenStored("small.png", SmallPng());
    ASSERT_EQ(reading_.pageStatus, 0);
    writingDoc_ = NewInstance(ops(), "new.png", kModeCreateAnew, &disk_);
    // Handed over before the assertions that follow can end the set-up early; the tests never free
    // this document themselves.
    docs_.push_back(writingDoc_);
    PutLong(ops().DocTags(writingDoc_), kTagFormatCode, 0x130000);
    ASSERT_EQ(ops().DocOpen(writingDoc_), 0);
    // The last argument chooses the direction: 1 opens the page for writing, while the tests pass
    // 0 to read.
    ASSERT_EQ(ops().PageOpen(writingDoc_, &writingPage_, 1, 1), 0);
  }

  // The setup function has no slot in the operations table, so it has to be looked up by name in
  // the loaded module.
  QelIFSetupFn SetupEntry() {
    return reinterpret_cast<QelIFSetupFn>(
        platform::ModuleSymbol(static_cast<platform::Module*>(driver_.module), "QelIFSetup"));
  }

  OpenedImage reading_;
  PngDocument* writingDoc_ = nullptr;
  PngPage* writingPage_ = nullptr;
};

TEST_F(Misuse, NullPointersAreRefusedWithTheOperationsCode) {
  PngDocument* doc = reading_.doc;
  PngPage* page = reading_.page;
  uint8_t buffer[8] = {};
  int32_t result = 0;
  PngDocument* made = nullptr;
  PngPage* opened = nullptr;
  IOFns fns = {};
  // Taken before any misuse. It serves both as a valid record for the call with a null document
  // and as the reference for the comparison at the end.
  const IOFns before = [&] {
    IOFns copy;
    ops().GetIOFns(doc, &copy);
    return copy;
  }();
  QelDriverOps table;

  struct Case {
    const char* what;
    // A std::function because the lambdas capture locals by reference; the call is delayed until
    // the loop has cleared the recorded error.
    std::function<int32_t()> call;
    int32_t answer;
    int32_t recorded;  // lastError of the reading document afterwards, or kNotRecorded
  };
  // The answer follows the kind of operation. Most give kQelBadArgument, row transfers give -1,
  // PageGetData gives the tag library's own code, and freeing null succeeds. Calls that return a
  // tag set are turned into numbers, 0 meaning that null came back. Only two cases record on the
  // reading document: PageOpen without a result pointer and PageRead without a buffer.
  const Case cases[] = {
      {"QelIFSetup(null version)", [&] { return SetupEntry()(nullptr, &table); }, kQelBadArgument, kNotRecorded},
      {"QelIFSetup(null table)", [&] { return SetupEntry()(&result, nullptr); }, kQelBadArgument, kNotRecorded},
      {"New(null)", [&] { return ops().New(nullptr); }, kQelBadArgument, kNotRecorded},
      {"New2(null, set)", [&] { return ops().New2(nullptr, ops().DocTags(doc)); }, kQelBadArgument, kNotRecorded},
      {"Free(null)", [&] { return ops().Free(nullptr); }, 0, kNotRecorded},
      {"Error(null)", [&] { return ops().Error(nullptr); }, kQelBadArgument, kNotRecorded},
      {"DocOpen(null)", [&] { return ops().DocOpen(nullptr); }, kQelBadArgument, kNotRecorded},
      {"DocClose(null)", [&] { return ops().DocClose(nullptr); }, kQelBadArgument, kNotRecorded},
      {"DocTags(null)", [&] { return ops().DocTags(nullptr) == nullptr ? 0 : 1; }, 0, kNotRecorded},
      {"DocPageCount(null)", [&] { return ops().DocPageCount(nullptr); }, kQelBadArgument, kNotRecorded},
      {"DocPageCheck(null)", [&] { return ops().DocPageCheck(nullptr, 1, &result); }, kQelBadArgument, kNotRecorded},
      {"DocPageMove(null)", [&] { return ops().DocPageMove(nullptr, 1, 1, 1); }, kQelBadArgument, kNotRecorded},
      {"DocPageDelete(null)", [&] { return ops().DocPageDelete(nullptr, 1, 1); }, kQelBadArgument, kNotRecorded},
      {"PageOpen(null document)", [&] { return ops().PageOpen(nullptr, &opened, 1, 0); }, kQelBadArgument,
       kNotRecorded},
      {"PageOpen(null result)", [&] { return ops().PageOpen(doc, nullptr, 1, 0); }, kQelBadArgument, kQelBadArgument},
      {"PageReset(null)", [&] { return ops().PageReset(nullptr); }, kQelBadArgument, kNotRecorded},
      {"PageClose(null)", [&] { return ops().PageClose(nullptr); }, kQelBadArgument, kNotRecorded},
      {"PageTags(null)", [&] { return ops().PageTags(nullptr) == nullptr ? 0 : 1; }, 0, kNotRecorded},
      {"PageRead(null page)", [&] { return ops().PageRead(nullptr, buffer, 4); }, -1, kNotRecorded},
      {"PageWrite(null page)", [&] { return ops().PageWrite(nullptr, buffer, 4); }, -1, kNotRecorded},
      {"PageRead(null buffer)", [&] { return ops().PageRead(page, nullptr, 4); }, -1, kQelBadArgument},
      {"PageWrite(null rows)", [&] { return ops().PageWrite(writingPage_, nullptr, 4); }, -1, kNotRecorded},
      {"PageGetData(null tag)", [&] { return ops().PageGetData(nullptr, nullptr, 0, kTagLong, 1, buffer); },
       kTagInvalidArgument, kNotRecorded},
      {"SetIOFns(null document)", [&] { return ops().SetIOFns(nullptr, &before); }, kQelBadArgument, kNotRecorded},
      {"SetIOFns(null record)", [&] { return ops().SetIOFns(doc, nullptr); }, kQelBadArgument, kNotRecorded},
      {"GetIOFns(null document)", [&] { return ops().GetIOFns(nullptr, &fns); }, kQelBadArgument, kNotRecorded},
      {"GetIOFns(null record)", [&] { return ops().GetIOFns(doc, nullptr); }, kQelBadArgument, kNotRecorded},
  };
  for (const Case& c : cases) {
    // Without this, the kQelBadArgument left by PageOpen(null result) would still be there for
    // PageRead(null buffer), which would then pass without recording anything.
    doc->lastError = 0;
    EXPECT_EQ(c.call(), c.answer) << c.what;
    if (c.recorded != kNotRecorded) {
      EXPECT_EQ(ops().Error(doc), c.recorded) << c.what;
    }
  }
  // The loop looks at and clears the reading document only, so the code recorded by PageWrite(null
  // rows) on the other document is still there to check.
  EXPECT_EQ(ops().Error(writingDoc_), kQelBadArgument) << "null rows are recorded on the writing page's document";
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(opened, nullptr);
  // The page list is a ring whose head lies in the document. Head to page and page back to head
  // means that this page is its only member.
  EXPECT_EQ(doc->pageList.next, &page->link) << "a refused page open added no page";
  EXPECT_EQ(page->link.next, &doc->pageList);
  IOFns after;
  ASSERT_EQ(ops().GetIOFns(doc, &after), 0);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "the stream functions are as they were";

  // Nothing moved: the page serves its rows, the writing page takes its row.
  EXPECT_EQ(ops().PageRead(page, buffer, 6), 6);
  EXPECT_EQ(Bytes(buffer, buffer + 6), kRows);
  // With the other layout fields at their defaults a pixel takes one byte, so the single byte
  // written below completes the image and PageClose can answer 0.
  ImageLayout layout;
  layout.width = 1;
  layout.height = 1;
  ASSERT_EQ(PutImageTags(ops().PageTags(writingPage_), layout), 0);
  EXPECT_EQ(ops().PageWrite(writingPage_, buffer, 1), 0);
  EXPECT_EQ(ops().PageClose(writingPage_), 0);
}

// What every operation that takes a page answers for a pointer that names no
// live page: -4501 (-1 from a read or a write, whose failures are -1), no tag
// set, and nothing recorded on any document.
void ExpectNoLivePage(const QelDriverOps& ops, PngPage* page, const std::string& what) {
  uint8_t buffer[8] = {};
  EXPECT_EQ(ops.PageRead(page, buffer, 4), -1) << what;
  EXPECT_EQ(ops.PageWrite(page, buffer, 4), -1) << what;
  EXPECT_EQ(ops.PageReset(page), kQelBadArgument) << what;
  EXPECT_EQ(ops.PageTags(page), nullptr) << what;
  EXPECT_EQ(ops.PageClose(page), kQelBadArgument) << what;
}

// Likewise for every operation that takes a document; what the call was given
// to fill stays as it was.
void ExpectNoLiveDocument(const QelDriverOps& ops, PngDocument* doc, const std::string& what) {
  int32_t result = 77;
  PngPage* opened = nullptr;
  IOFns fns = {};
  const IOFns defaults = {};
  EXPECT_EQ(ops.Error(doc), kQelBadArgument) << what;
  EXPECT_EQ(ops.DocOpen(doc), kQelBadArgument) << what;
  EXPECT_EQ(ops.DocClose(doc), kQelBadArgument) << what;
  EXPECT_EQ(ops.DocTags(doc), nullptr) << what;
  EXPECT_EQ(ops.DocPageCount(doc), kQelBadArgument) << what;
  EXPECT_EQ(ops.DocPageCheck(doc, 1, &result), kQelBadArgument) << what;
  EXPECT_EQ(result, 77) << what;
  EXPECT_EQ(ops.DocPageMove(doc, 1, 1, 1), kQelBadArgument) << what;
  EXPECT_EQ(ops.DocPageDelete(doc, 1, 1), kQelBadArgument) << what;
  EXPECT_EQ(ops.PageOpen(doc, &opened, 1, 0), kQelBadArgument) << what;
  EXPECT_EQ(ops.PageOpen(doc, &opened, 1, 1), kQelBadArgument) << what;
  EXPECT_EQ(opened, nullptr) << what;
  EXPECT_EQ(ops.SetIOFns(doc, &defaults), kQelBadArgument) << what;
  EXPECT_EQ(ops.GetIOFns(doc, &fns), kQelBadArgument) << what;
  EXPECT_EQ(fns.version, 0) << what;
  EXPECT_EQ(ops.Free(doc), kQelBadArgument) << what;
}

// Pages the host still holds after they were released: closed by the host,
// closed with their document, or freed with their instance. Every call on
// them answers without touching the freed page, and the documents that live
// on record nothing.
TEST_F(Misuse, PagesAlreadyReleasedAnswerAndTouchNothing) {
  PngDocument* doc = reading_.doc;
  PngPage* second = nullptr;
  PngPage* third = nullptr;
  ASSERT_EQ(ops().PageOpen(doc, &second, 1, 0), 0);
  ASSERT_EQ(ops().PageOpen(doc, &third, 1, 0), 0);

  ASSERT_EQ(ops().PageClose(third), 0);
  doc->lastError = 0;
  ExpectNoLivePage(ops(), third, "a reading page closed twice");
  EXPECT_EQ(ops().Error(doc), 0) << "nothing recorded";

  ASSERT_NE(ops().PageClose(writingPage_), kQelBadArgument) << "the first close is the page's own";
  writingDoc_->lastError = 0;
  ExpectNoLivePage(ops(), writingPage_, "a writing page closed twice");
  EXPECT_EQ(ops().Error(writingDoc_), 0) << "nothing recorded";

  ASSERT_EQ(ops().DocClose(doc), 0);
  doc->lastError = 0;
  ExpectNoLivePage(ops(), reading_.page, "a reading page that the document's close closed");
  ExpectNoLivePage(ops(), second, "the other reading page of that close");
  EXPECT_EQ(ops().Error(doc), 0) << "nothing recorded";
  EXPECT_EQ(ops().DocClose(doc), 0) << "the document lives on, with no page to close";

  // An instance freed with a reading page and a writing page still open.
  OpenedImage other = OpenStored("other.png", SmallPng());
  ASSERT_EQ(other.pageStatus, 0);
  PngPage* writing = nullptr;
  ASSERT_EQ(ops().PageOpen(writingDoc_, &writing, 1, 1), 0);
  docs_.pop_back();
  ASSERT_EQ(ops().Free(other.doc), 0);
  ExpectNoLivePage(ops(), other.page, "a reading page of a freed instance");
  std::erase(docs_, writingDoc_);
  ASSERT_EQ(ops().Free(writingDoc_), 0);
  ExpectNoLivePage(ops(), writing, "a writing page of a freed instance");
}

// Instances the host freed, and pointers that were never an instance or a
// page of this driver: a page given as an instance and the reverse, and the
// address of something else.
TEST_F(Misuse, PointersThatNameNoLiveObjectAnswerAndTouchNothing) {
  docs_.pop_back();
  ASSERT_EQ(ops().Free(writingDoc_), 0);
  ExpectNoLiveDocument(ops(), writingDoc_, "a freed instance");

  PngDocument* doc = reading_.doc;
  doc->lastError = 0;
  PngDocument* notADocument[] = {reinterpret_cast<PngDocument*>(reading_.page),
                                 reinterpret_cast<PngDocument*>(&reading_)};
  for (PngDocument* pointer : notADocument) ExpectNoLiveDocument(ops(), pointer, "not an instance");
  PngPage* notAPage[] = {reinterpret_cast<PngPage*>(doc), reinterpret_cast<PngPage*>(&reading_)};
  for (PngPage* pointer : notAPage) ExpectNoLivePage(ops(), pointer, "not a page");
  EXPECT_EQ(ops().Error(doc), 0) << "nothing recorded";

  uint8_t buffer[6];
  EXPECT_EQ(ops().PageRead(reading_.page, buffer, 6), 6) << "the live page still serves its rows";
  EXPECT_EQ(Bytes(buffer, buffer + 6), kRows);
}

// Opening a document again while the host holds its pages: the pages stay
// valid objects of the instance that answer failures, never reach the new
// file, and are released when the host closes them (or frees the instance).
TEST_F(Misuse, AReopenedDocumentLeavesTheHostsPagesAnsweringFailuresUntilClosed) {
  PngDocument* doc = reading_.doc;
  PngPage* old = reading_.page;
  TagSet oldTags = ops().PageTags(old);
  ASSERT_NE(oldTags, nullptr);
  MemoryDisk::Get().Put("other.png", PngBuilder(1, 1, 8, 0).FilteredRows({0, 99}).Build());
  PutName(ops().DocTags(doc), "other.png");
  ASSERT_EQ(ops().DocOpen(doc), 0);
  EXPECT_EQ(MemoryDisk::Get().openStreams(), 2) << "the first file closed; the writing document's still open";

  uint8_t buffer[6] = {};
  doc->lastError = 0;
  EXPECT_EQ(ops().PageRead(old, buffer, 6), -1);
  EXPECT_EQ(ops().Error(doc), kQelOpenFailed) << "its file is closed";
  EXPECT_EQ(ops().PageReset(old), kQelOpenFailed) << "a reset does not bring it back";
  EXPECT_EQ(ops().PageRead(old, buffer, 1), -1);
  EXPECT_EQ(ops().PageTags(old), oldTags) << "its tags are still the host's to read";
  EXPECT_EQ(LongOf(oldTags, kTagImageWidth), 2);

  PngPage* fresh = nullptr;
  ASSERT_EQ(ops().PageOpen(doc, &fresh, 1, 0), 0);
  EXPECT_EQ(ops().PageRead(fresh, buffer, 1), 1) << "the new file's page reads the new image";
  EXPECT_EQ(buffer[0], 99);
  EXPECT_EQ(ops().PageClose(old), 0);
  ExpectNoLivePage(ops(), old, "a page of the first file, closed by the host");
  EXPECT_EQ(ops().PageClose(fresh), 0);

  // A writing page: its rows and its close reach neither the new file nor the old.
  PngPage* writing = writingPage_;
  ImageLayout layout;
  layout.width = 2;
  layout.height = 1;
  ASSERT_EQ(PutImageTags(ops().PageTags(writing), layout), 0);
  PutName(ops().DocTags(writingDoc_), "second.png");
  ASSERT_EQ(ops().DocOpen(writingDoc_), 0);
  EXPECT_EQ(ops().PageWrite(writing, kRows.data(), 2), -1);
  EXPECT_EQ(ops().Error(writingDoc_), kQelOpenFailed);
  EXPECT_EQ(ops().PageReset(writing), kQelOpenFailed);
  EXPECT_EQ(ops().PageClose(writing), kQelOpenFailed) << "its image was never finished";
  EXPECT_EQ(ops().DocPageCount(writingDoc_), 0) << "no image counted";
  EXPECT_TRUE(MemoryDisk::Get().At("second.png").empty());
  EXPECT_TRUE(MemoryDisk::Get().At("new.png").empty());
  ExpectNoLivePage(ops(), writing, "a writing page of the first file, closed by the host");

  // Pages the host never closes go with the instance.
  PngPage* left = nullptr;
  ASSERT_EQ(ops().PageOpen(writingDoc_, &left, 1, 1), 0);
  ASSERT_EQ(ops().DocOpen(writingDoc_), 0);
  std::erase(docs_, writingDoc_);
  EXPECT_EQ(ops().Free(writingDoc_), 0);
  ExpectNoLivePage(ops(), left, "a page of a reopened document, freed with its instance");
}

// A stream record whose host left out a function: each call the driver would
// make through it fails as a failing call of that kind would, and the
// instance is still freed cleanly.
TEST_F(Misuse, AStreamRecordWithAFunctionLeftOutFailsWhereTheDriverNeedsIt) {
  MemoryDisk::Get().Put("small.png", SmallPng());
  struct Case {
    const char* what;
    // A plain function pointer is enough here, since these lambdas capture nothing.
    void (*leaveOut)(IOFns*);
    int32_t mode;
    // 0 means that DocOpen does not need the missing function; its absence is then met in one of
    // the branches further down.
    int32_t openAnswer;
  };
  // A missing open has a code of its own, whereas a missing read counts as a short read and a
  // missing seek as a missed one. Close and write are not needed to open a document, so those two
  // cases go on to work with a page.
  const Case cases[] = {
      {"no open", [](IOFns* f) { f->open = nullptr; }, kModeReadWrite, kStreamNoFunction},
      {"no open, no create", [](IOFns* f) { f->open = nullptr, f->create = nullptr; }, kModeCreate,
       kStreamNoFunction},
      {"no read", [](IOFns* f) { f->read = nullptr; }, kModeReadWrite, kQelShortRead},
      {"no seek", [](IOFns* f) { f->seek = nullptr; }, kModeReadWrite, kQelSeekMissed},
      {"no close", [](IOFns* f) { f->close = nullptr; }, kModeReadWrite, 0},
      {"no write", [](IOFns* f) { f->write = nullptr; }, kModeCreateAnew, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the working functions, so what an earlier case removed
    // is back.
    IOFns fns = disk_;
    c.leaveOut(&fns);
    PngDocument* doc = NewInstance(ops(), c.mode == kModeReadWrite ? "small.png" : "new.png", c.mode, &fns);
    PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
    const int32_t answer = ops().DocOpen(doc);
    EXPECT_EQ(answer, c.openAnswer) << c.what;
    if (answer != 0) {
      EXPECT_EQ(ops().Error(doc), c.openAnswer) << c.what;
    }
    // Reached by the case without write. Opening the document and the page and setting the tags
    // all succeed, because the missing function is first needed when rows arrive.
    if (answer == 0 && c.mode == kModeCreateAnew) {
      PngPage* page = nullptr;
      ASSERT_EQ(ops().PageOpen(doc, &page, 1, 1), 0);
      ImageLayout layout;
      layout.width = 2;
      layout.height = 1;
      ASSERT_EQ(PutImageTags(ops().PageTags(page), layout), 0);
      // Two bytes are the whole 2 x 1 image at one byte a pixel, so the refusal comes from the
      // missing function and not from too little data.
      EXPECT_EQ(ops().PageWrite(page, kRows.data(), 2), kQelWriteRefused) << c.what;
      EXPECT_EQ(ops().PageClose(page), kQelEngineFailed) << "no image to finish: " << c.what;
    } else if (answer == 0) {
      // Only the case without close gets here: reading works as usual, and the gap is met first in
      // DocClose. The page is deliberately still open at that point and is never closed by the
      // host.
      PngPage* page = nullptr;
      ASSERT_EQ(ops().PageOpen(doc, &page, 1, 0), 0);
      uint8_t buffer[6];
      EXPECT_EQ(ops().PageRead(page, buffer, 6), 6) << c.what;
      EXPECT_EQ(ops().DocClose(doc), 0) << c.what;
      EXPECT_EQ(doc->stream, -1) << "a document without a close function still lets go of its stream";
    }
    // Runs for every case, including those whose DocOpen failed, so an instance that never got a
    // stream must be freed just as well.
    EXPECT_EQ(ops().Free(doc), 0) << c.what;
  }
}

}  // namespace
