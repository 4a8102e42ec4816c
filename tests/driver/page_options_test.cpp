// The driver option tags of the document's set, as a page finds them when it
// is opened: absent they are the plain driver; a value the driver does not
// know refuses the page rather than giving less than was asked.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "png/png_page.h"
#include "support/error_codes.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk_fixture.h"

namespace {

using namespace testing_support;

bool SameOptions(const PngOptions& a, const PngOptions& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PageOptions : public DriverOnMemoryDisk {
 protected:
  struct Opened {
    int32_t status;
    PngOptions options;
  };

  // Page 1 of a small grey image, opened for reading or writing after the
  // given option tags were put into the document's set.
  Opened OpenWith(const std::vector<std::pair<int32_t, int32_t>>& tags, bool writing) {
    const std::string name = writing ? "new.png" : "image.png";
    if (!writing) MemoryDisk::Get().Put(name, PngBuilder(2, 2, 8, 0).FilteredRows(Bytes(6, 0)).Build());
    PngDocument* doc = NewInstance(ops(), name, writing ? kModeCreateAnew : kModeReadWrite, &disk_);
    docs_.push_back(doc);
    PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
    for (const auto& [number, value] : tags) PutLong(ops().DocTags(doc), number, value);
    EXPECT_EQ(ops().DocOpen(doc), 0);
    PngPage* page = nullptr;
    Opened opened{ops().PageOpen(doc, &page, 1, writing ? 1 : 0), kPlainOptions};
    if (opened.status == 0) {
      opened.options = page->options;
      ops().PageClose(page);
    } else {
      EXPECT_EQ(ops().Error(doc), opened.status) << "a refused page records its code";
    }
    return opened;
  }
};

TEST_F(PageOptions, ASetWithoutOptionTagsOpensPagesAsThePlainDriver) {
  for (bool writing : {false, true}) {
    Opened opened = OpenWith({}, writing);
    ASSERT_EQ(opened.status, 0);
    EXPECT_TRUE(SameOptions(opened.options, kPlainOptions)) << "writing " << writing;
    EXPECT_EQ(opened.options.skipChecks, 0) << "the integrity checks are on by default";
    EXPECT_EQ(opened.options.filter, kPlainWriterChoice);
    EXPECT_EQ(opened.options.level, kPlainWriterChoice);
  }
}

TEST_F(PageOptions, EachBitAndValueReachesThePage) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> tags;
    PngOptions expected;
  };
  auto with = [](auto change) {
    PngOptions options = kPlainOptions;
    change(options);
    return options;
  };
  const std::vector<Case> cases = {
      {{{kQelPngTagOptions, 0}}, kPlainOptions},
      {{{kQelPngTagOptions, kQelPngOptionNoChecks}}, with([](PngOptions& o) { o.skipChecks = 1; })},
      {{{kQelPngTagOptions, kQelPngOptionReadAll}}, with([](PngOptions& o) { o.readAll = 1; })},
      {{{kQelPngTagOptions, kQelPngOptionScale16}}, with([](PngOptions& o) { o.scale16 = 1; })},
      {{{kQelPngTagOptions, kQelPngOptionKeepAlpha}}, with([](PngOptions& o) { o.keepAlpha = 1; })},
      {{{kQelPngTagOptions, kQelPngOptionTrnsAlpha}}, with([](PngOptions& o) { o.trnsAlpha = 1; })},
      {{{kQelPngTagOptions, kQelPngOptionExpandPalette}}, with([](PngOptions& o) { o.expandPalette = 1; })},
      {{{kQelPngTagOptions, kQelPngOptionWriteWide}}, with([](PngOptions& o) { o.writeWide = 1; })},
      {{{kQelPngTagOptions, static_cast<int32_t>(kQelPngOptionsKnown)}},
       with([](PngOptions& o) {
         o.skipChecks = o.readAll = o.scale16 = o.keepAlpha = o.trnsAlpha = o.expandPalette = o.writeWide = 1;
       })},
      {{{kQelPngTagWriteFilter, kQelPngFilterNone}}, with([](PngOptions& o) { o.filter = 0; })},
      {{{kQelPngTagWriteFilter, kQelPngFilterAdaptive}}, with([](PngOptions& o) { o.filter = 5; })},
      {{{kQelPngTagWriteLevel, 0}}, with([](PngOptions& o) { o.level = 0; })},
      {{{kQelPngTagWriteLevel, kQelPngLevelMax}, {kQelPngTagWriteFilter, kQelPngFilterPaeth}},
       with([](PngOptions& o) {
         o.level = 9;
         o.filter = 4;
       })},
  };
  for (const Case& c : cases) {
    for (bool writing : {false, true}) {
      Opened opened = OpenWith(c.tags, writing);
      ASSERT_EQ(opened.status, 0) << "tag " << c.tags[0].first << " = " << c.tags[0].second;
      EXPECT_TRUE(SameOptions(opened.options, c.expected)) << "tag " << c.tags[0].first << " = " << c.tags[0].second;
    }
  }
}

TEST_F(PageOptions, UnknownBitsAndValuesOutOfRangeRefuseThePage) {
  const std::vector<std::pair<int32_t, int32_t>> refused = {
      {kQelPngTagOptions, 1 << 6},   {kQelPngTagOptions, 1 << 9},   {kQelPngTagOptions, -1},
      {kQelPngTagWriteFilter, -1},   {kQelPngTagWriteFilter, 6},    {kQelPngTagWriteLevel, -1},
      {kQelPngTagWriteLevel, 10},
  };
  for (const auto& tag : refused)
    for (bool writing : {false, true})
      EXPECT_EQ(OpenWith({tag}, writing).status, kQelNotPng) << tag.first << " = " << tag.second;
}

TEST_F(PageOptions, AnOptionTagWithoutAnIntegerValueRefusesThePage) {
  MemoryDisk::Get().Put("image.png", PngBuilder(2, 2, 8, 0).FilteredRows(Bytes(6, 0)).Build());
  PngDocument* doc = NewInstance(ops(), "image.png", kModeReadWrite, &disk_);
  docs_.push_back(doc);
  Tag tag = TagCreate(kQelPngTagOptions, kTagAscii, 0);
  ASSERT_NE(tag, nullptr);
  ASSERT_EQ(TagSetAdd(ops().DocTags(doc), tag), 0);
  ASSERT_EQ(TagPutData(tag, 0, kTagAscii, 2, "x"), 0);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  PngPage* page = nullptr;
  EXPECT_EQ(ops().PageOpen(doc, &page, 1, 0), kQelNotPng);
  EXPECT_EQ(ops().Error(doc), kQelNotPng);
}

}  // namespace
