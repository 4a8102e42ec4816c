// The driver's front door as a host reaches it: the operations table, making
// and freeing instances, and the instance's stream functions.

#include <gtest/gtest.h>

#include <cstring>

#include "png/png_document.h"
#include "platform/modules.h"
#include "support/error_codes.h"
#include "tests/common/driver_fixture.h"

namespace {

using Driver = testing_support::LoadedDriver;

// The position of a name is its slot number in QelDriverOps: the setup test compares kSlotNames[i]
// with the i-th pointer of the table. A new operation needs its name at the same position here,
// and the 23 in this bound and in that test's loop must change together.
constexpr const char* kSlotNames[23] = {
    "QelPngNew",          "QelPngNew2",          "QelPngFree",        "QelPngError",        "QelPngDocOpen",
    "QelPngDocClose",     "QelPngDocTags",       "QelPngDocPageCount", "QelPngDocPageCheck", "QelPngDocPageMove",
    "QelPngDocPageDelete", "QelPngPageOpen",     "QelPngPageReset",   "QelPngPageClose",    "QelPngPageTags",
    "QelPngPageRead",     "QelPngPageWrite",     "QelPngPageGetData", "QelPngGetName",      "QelPngSetIOFns",
    "QelPngGetIOFns",     "QelPngGetFormatCount", "QelPngGetFormatName",
};

// Views the table as an array of untyped pointers, so slots can be compared by number. This relies
// on the table holding nothing but function pointers as wide as void*, with no padding between
// them.
void* const* Slots(const QelDriverOps& ops) { return reinterpret_cast<void* const*>(&ops); }

TEST_F(Driver, SetupFillsTheSlotsWithTheExportedOperationsInOrder) {
  EXPECT_EQ(driver_.interfaceVersion, 99);
  auto* module = static_cast<platform::Module*>(driver_.module);
  for (int slot = 0; slot < 23; ++slot) {
    void* exported = platform::ModuleSymbol(module, kSlotNames[slot]);
    ASSERT_NE(exported, nullptr) << kSlotNames[slot] << " is exported by name";
    EXPECT_EQ(Slots(ops())[slot], exported) << "slot " << slot;
  }
}

TEST_F(Driver, SetupCanBeCalledAgainOnAFilledTable) {
  auto setup = reinterpret_cast<QelIFSetupFn>(
      platform::ModuleSymbol(static_cast<platform::Module*>(driver_.module), "QelIFSetup"));
  ASSERT_NE(setup, nullptr);
  // The second table starts as a full copy, so a setup that cleared or altered a slot would show
  // in the comparison at the end.
  QelDriverOps again = ops();
  int32_t version = 0;
  EXPECT_EQ(setup(&version, &again), 0);
  EXPECT_EQ(version, 99);
  EXPECT_EQ(std::memcmp(&again, &ops(), sizeof again), 0);
}

TEST_F(Driver, NewInstanceHasItsOwnTagSet) {
  PngDocument* doc = nullptr;
  ASSERT_EQ(ops().New(&doc), 0);
  TagSet tags = ops().DocTags(doc);
  ASSERT_NE(tags, nullptr);
  Tag name = TagSetFind(tags, kTagFileName);
  ASSERT_NE(name, nullptr);
  // Starts as "x" so that the empty string found afterwards must have been written by TagGetData.
  char text[8] = "x";
  EXPECT_EQ(TagGetData(name, 0, kTagAscii, sizeof text, text), 0);
  EXPECT_STREQ(text, "") << "the file name starts empty";
  int32_t value = -1;
  ASSERT_EQ(TagGetValue(TagSetFind(tags, kTagOpenMode), &value), 0);
  EXPECT_EQ(value, 2);
  // At this point value still holds the 2 read from the open mode, so the 0 expected below can
  // only come from the format tag itself.
  Tag format = TagSetFind(tags, kTagFormatCode);
  ASSERT_NE(format, nullptr) << "so that the instance can carry the PNG format code";
  ASSERT_EQ(TagGetValue(format, &value), 0);
  EXPECT_EQ(value, 0);
  // The instance keeps a pointer to the very tag in its set, not a separate copy of the value.
  EXPECT_EQ(doc->formatTag, format);
  EXPECT_EQ(doc->ownsTags, 1u);
  EXPECT_EQ(ops().Error(doc), 0);
  EXPECT_EQ(ops().Free(doc), 0);
}

TEST_F(Driver, NewSurvivesEveryFailureOfTheTagLibrary) {
  // Each allocation of the tag library fails in turn; whatever fails, the
  // answer is a failure and nothing of the half-built set survives (the
  // sanitizer build checks the leaks).
  for (int32_t nth = 1;; ++nth) {
    // The loop has no end condition of its own; this bound stops it if New never succeeds.
    ASSERT_LT(nth, 50);
    // A marker that is never dereferenced. Being neither null nor a real instance, it reveals a
    // failing New that stores anything at all, even null.
    PngDocument* doc = reinterpret_cast<PngDocument*>(0x1234);
    TagLibraryFailAllocation(nth);
    int32_t status = ops().New(&doc);
    // Disarmed before anything else runs, so a countdown that was not used up cannot hit Free.
    TagLibraryFailAllocation(0);
    if (status == 0) {
      // Success means the countdown outlasted the allocations New makes: with four of them, rounds
      // 1 to 4 fail and round 5 succeeds. Success in round 1 would mean that no allocation was
      // ever refused.
      EXPECT_GT(nth, 1);
      EXPECT_EQ(ops().Free(doc), 0);
      break;
    }
    EXPECT_EQ(status, kQelNoMemory) << "allocation " << nth;
    EXPECT_EQ(doc, reinterpret_cast<PngDocument*>(0x1234)) << "*out is untouched";
  }
}

TEST_F(Driver, FreeLeavesACallersTagSetIntactAndUsable) {
  TagSet tags = nullptr;
  ASSERT_EQ(TagSetCreate(&tags), 0);
  Tag mode = TagCreate(kTagOpenMode, kTagLong, 0);
  ASSERT_EQ(TagSetAdd(tags, mode), 0);
  // A value unlike the 2 that New gives its own set, so finding it after Free shows the caller's
  // tag was left alone.
  ASSERT_EQ(TagPutValue(mode, 0x10002), 0);
  PngDocument* doc = nullptr;
  ASSERT_EQ(ops().New2(&doc, tags), 0);
  EXPECT_EQ(ops().DocTags(doc), tags);
  EXPECT_EQ(doc->ownsTags, 0u);
  EXPECT_EQ(ops().Free(doc), 0);
  int32_t value = 0;
  ASSERT_EQ(TagGetValue(TagSetFind(tags, kTagOpenMode), &value), 0);
  EXPECT_EQ(value, 0x10002);
  // Adding a tag changes the set itself, which reading an old value would not put to the test.
  Tag more = TagCreate(256, kTagLong, 0);
  EXPECT_EQ(TagSetAdd(tags, more), 0) << "the set is still usable";
  EXPECT_EQ(TagSetFree(tags), 0);
}

TEST_F(Driver, FormatTagIsLookedUpOnlyWhenTheInstanceIsMade) {
  TagSet tags = nullptr;
  ASSERT_EQ(TagSetCreate(&tags), 0);
  PngDocument* doc = nullptr;
  ASSERT_EQ(ops().New2(&doc, tags), 0);
  EXPECT_EQ(doc->formatTag, nullptr);
  ASSERT_EQ(TagSetAdd(tags, TagCreate(kTagFormatCode, kTagLong, 0)), 0);
  EXPECT_EQ(doc->formatTag, nullptr) << "a tag added later is not taken up";
  // -1 stands for "no stream"; New2 opens nothing.
  EXPECT_EQ(doc->stream, -1);
  EXPECT_TRUE(PageListEmpty(doc));
  EXPECT_EQ(ops().Free(doc), 0);
  TagSetFree(tags);
}

TEST_F(Driver, NewInstanceHasTheDefaultStreamFunctions) {
  PngDocument* doc = nullptr;
  ASSERT_EQ(ops().New(&doc), 0);
  IOFns fns;
  // Filling with 0xCC makes every entry non-null beforehand, so the zero field and the null
  // entries checked below must have been written by GetIOFns.
  std::memset(&fns, 0xCC, sizeof fns);
  EXPECT_EQ(ops().GetIOFns(doc, &fns), 0);
  EXPECT_EQ(fns.version, 3);
  EXPECT_EQ(fns.zero, 0);
  // Walks the function pointers as an array beginning at create: entries 0 to 6 must be set and 7
  // to 11 null.
  void* const* entries = reinterpret_cast<void* const*>(&fns.create);
  for (int i = 0; i < 7; ++i) EXPECT_NE(entries[i], nullptr) << "entry " << i;
  for (int i = 7; i < 12; ++i) EXPECT_EQ(entries[i], nullptr) << "entry " << i;
  // They are the working defaults, in the record's order.
  EXPECT_EQ(fns.open("no such file.png", 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(fns.close(0), 0);
  EXPECT_EQ(fns.read(-1, nullptr, 0), kStreamInvalidHandle);
  EXPECT_EQ(ops().Free(doc), 0);
}

// Serves as a recognisable address only. The test using it never opens a document, so the 42 is
// never returned.
int32_t QEL_API CountingOpen(const char*, int32_t, int32_t, int32_t, int32_t) { return 42; }

TEST_F(Driver, SetIOFnsCopiesTheRecordAsItStands) {
  PngDocument* doc = nullptr;
  ASSERT_EQ(ops().New(&doc), 0);
  IOFns custom;
  std::memset(&custom, 0, sizeof custom);
  // Differs from the default 3, which shows that the version is stored without being checked or
  // corrected.
  custom.version = 7;
  custom.open = CountingOpen;
  custom.reserved[4] = reinterpret_cast<IOReservedFn>(CountingOpen);
  EXPECT_EQ(ops().SetIOFns(doc, &custom), 0);
  custom.version = 0;  // the instance keeps its own copy
  IOFns back;
  EXPECT_EQ(ops().GetIOFns(doc, &back), 0);
  EXPECT_EQ(back.version, 7);
  EXPECT_EQ(back.open, CountingOpen);
  // A function left null stays null; the default is not put in its place.
  EXPECT_EQ(back.create, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(back.reserved[4]), reinterpret_cast<void*>(CountingOpen));
  EXPECT_EQ(ops().Free(doc), 0) << "no stream is open, so no stream function is called";
}

TEST_F(Driver, DocumentPageQuestionsOfAFreshInstance) {
  PngDocument* doc = nullptr;
  ASSERT_EQ(ops().New(&doc), 0);
  EXPECT_EQ(ops().DocPageCount(doc), 1);
  int32_t result = 0;
  // The page number is not held against the count: page 5 passes although the count is 1. The
  // result pointer may also be null, as the next check shows.
  EXPECT_EQ(ops().DocPageCheck(doc, 5, &result), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ops().DocPageCheck(doc, 0, nullptr), 1);
  EXPECT_EQ(ops().DocPageMove(doc, 1, 2, 3), 0);
  EXPECT_EQ(ops().DocPageDelete(doc, 1, 2), 0);
  // The document was never opened, so even this first close has no stream to let go of.
  EXPECT_EQ(ops().DocClose(doc), 0);
  EXPECT_EQ(ops().DocClose(doc), 0) << "a second close does nothing";
  EXPECT_EQ(ops().Free(doc), 0);
}

}  // namespace
