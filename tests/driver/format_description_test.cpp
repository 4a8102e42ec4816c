// The static description that the driver hands the host's format registry,
// and the subformat callback on its own.

#include <gtest/gtest.h>

#include <cstring>

#include "driver/format_names.h"
#include "driver/qelpng.h"
#include "support/error_codes.h"

namespace {

TEST(FormatDescription, HoldsTheFormatAndItsSixSubformats) {
  const FormatDescription& d = kPngFormatDescription;
  EXPECT_EQ(d.layoutVersion, 1);
  EXPECT_EQ(d.operations, 0xFFFF);
  EXPECT_EQ(d.formatNumber, 41u);
  EXPECT_STREQ(d.names, "Portable Network Graphics (*.PNG)");
  EXPECT_STREQ(d.names + std::strlen(d.names) + 1, "*.png") << "the file pattern follows the name";
  EXPECT_EQ(d.formatCode, kPngFormatCode);
  EXPECT_EQ(d.pagesPerFile, 1u);
  EXPECT_EQ(d.flags, 0u);
  EXPECT_EQ(d.subformatCount, 6u);
  EXPECT_EQ(d.writable, 1u);
  const struct {
    const char* name;
    uint32_t code;
  } expected[] = {{"Binary", 0},           {"4 bit Gray", 0x3000000},    {"8 bit Gray", 0x7000000},
                  {"4 bit Palette", 0x3200000}, {"8 bit Palette", 0x7200000}, {"24 bit Color", 0x7300000}};
  for (int i = 0; i < 6; ++i) {
    const SubformatRecord& record = d.subformats[i];
    EXPECT_STREQ(record.name, expected[i].name);
    EXPECT_EQ(record.code, expected[i].code) << record.name;
    EXPECT_EQ(record.writable, 1u);
    EXPECT_STREQ(record.compression, "ZIP");
    EXPECT_EQ(record.compressionCount, 1u);
    for (uint8_t byte : record.reserved) ASSERT_EQ(byte, 0) << record.name << ": zero bytes up to the end";
  }
}

TEST(SubformatCallback, LeavesTheTemplateAsItIsAfterManyCalls) {
  SubformatQuery query = {};
  for (int round = 0; round < 1000; ++round) {
    query.subformatCode = kPngFormatDescription.subformats[round % 6].code;
    query.compression = static_cast<uint32_t>(round);
    TagValueList out = {};
    ASSERT_EQ(SubformatTags(&query, 0, &out), 0);
  }
  EXPECT_EQ(kSubformatTagTemplate.count, 7);
  const TagValuePair expected[7] = {{259, 1}, {1687, 1}, {1688, 1}, {277, 1}, {258, 1}, {262, 1}, {284, 1}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(kSubformatTagTemplate.pairs[i].tag, expected[i].tag);
    EXPECT_EQ(kSubformatTagTemplate.pairs[i].value, expected[i].value);
  }
}

TEST(SubformatCallback, UnknownCodesAreBinaryAndNullListsAreRefused) {
  SubformatQuery query = {};
  query.subformatCode = 0x1234567;
  query.compression = 9;
  TagValueList out = {};
  ASSERT_EQ(SubformatTags(&query, 0, &out), 0);
  ASSERT_EQ(out.count, 6);
  EXPECT_EQ(out.pairs[0].value, 9);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(out.pairs[i].value, 1) << "pair " << i;
  EXPECT_EQ(SubformatTags(&query, 0, nullptr), kStreamInvalidParameter);
  EXPECT_EQ(SubformatTags(nullptr, 0, &out), kStreamInvalidParameter);
}

}  // namespace
