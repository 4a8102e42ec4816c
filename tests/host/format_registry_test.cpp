// The host's format registry: it counts and names what a description holds and
// hands the callback the chosen subformat.

#include <gtest/gtest.h>

#include "host/dodevovn.h"

namespace {

// Checks how the registry counts, names and queries the entries of one hand-made description.
// TwoKinds supplies a format with two subformats, and RecordingCallback keeps what the registry
// asked, so a test can compare the query with the entry it chose.
FormatDescription TwoKinds() {
  FormatDescription d = {};
  d.layoutVersion = 1;
  d.operations = 0xFFFF;
  d.formatNumber = 41;
  d.names = "Sample Format\0*.smp";
  d.formatCode = 0x990000;
  d.subformatCount = 2;
  d.subformats[0].name = "Plain";
  d.subformats[0].code = 0x100;
  d.subformats[1].name = "Fancy";
  d.subformats[1].code = 0x200;
  return d;
}

const SubformatQuery* lastQuery;
// A copy of the query, so that its fields can be checked after the call whether or not the
// original still exists.
SubformatQuery lastSeen;

// The value handed back is derived from the code in the query, 0x200 >> 8 = 2 for the second
// subformat, so it shows which entry was asked about.
int32_t QEL_API RecordingCallback(const SubformatQuery* info, int32_t, TagValueList* out) {
  lastQuery = info;
  lastSeen = *info;
  out->count = 1;
  out->pairs[0] = {258, static_cast<int32_t>(info->subformatCode >> 8)};
  return 0;
}

TEST(FormatRegistry, CountsFormatsAndSubformats) {
  FormatDescription d = TwoKinds();
  int16_t number = 0;
  EXPECT_EQ(FormatListCount(0, 0, &number, 1, &d), 1);
  EXPECT_EQ(number, 41);
  EXPECT_EQ(FormatListCount(1, 0, nullptr, 1, &d), 2);
  EXPECT_EQ(FormatListCount(2, 0, nullptr, 1, &d), kFormatNoSuchEntry);
  // A fourth argument of 2 is refused even with a description that passes with 1.
  EXPECT_EQ(FormatListCount(0, 0, nullptr, 2, &d), kFormatBadDescription);
  EXPECT_EQ(FormatListCount(0, 0, nullptr, 1, nullptr), kFormatBadDescription);
}

TEST(FormatRegistry, NamesEntriesAndAsksTheCallbackForTagValues) {
  FormatDescription d = TwoKinds();
  uint8_t name[32];
  TagValueList list = {};
  // Index -1 names the format itself, and only the part of names before the embedded terminator
  // comes back. Subformats count from 0, so 2 is the first index past the end.
  ASSERT_EQ(FormatListName(-1, sizeof name, 0, name, nullptr, 1, &d, RecordingCallback), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "Sample Format");
  // The address of count stands for the whole list: the callback also fills the pair behind it,
  // which is checked below.
  ASSERT_EQ(FormatListName(1, sizeof name, 5, name, &list.count, 1, &d, RecordingCallback), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "Fancy");
  EXPECT_EQ(lastSeen.subformatCode, 0x200u);
  EXPECT_EQ(lastSeen.compression, 5u);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(&lastSeen)[5], 0x200u) << "word 5 is the subformat code";
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(&lastSeen)[6], 5u) << "word 6 is the compression value";
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.pairs[0].value, 2);
  EXPECT_EQ(FormatListName(2, sizeof name, 0, name, nullptr, 1, &d, RecordingCallback), kFormatNoSuchEntry);
}

TEST(FormatRegistry, CutsNamesToTheBuffer) {
  FormatDescription d = TwoKinds();
  // Room for three characters and the terminator.
  uint8_t name[4];
  ASSERT_EQ(FormatListName(0, sizeof name, 0, name, nullptr, 1, &d, nullptr), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "Pla");
}

}  // namespace
