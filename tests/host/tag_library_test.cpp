// The host tag library: values kept in their type's width, sets owning their
// tags, flag words, and every index and count checked against the values.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/dodevovn.h"

namespace {

// Frees the set together with the tags it owns, so cases never free a tag that was added.
struct SetDeleter {
  void operator()(TagSetObject* set) const { TagSetFree(set); }
};
using OwnedSet = std::unique_ptr<TagSetObject, SetDeleter>;

OwnedSet NewSet() {
  TagSet set = nullptr;
  EXPECT_EQ(TagSetCreate(&set), 0);
  // Should the creation fail, the pointer is null and unique_ptr doesn't call the deleter.
  return OwnedSet(set);
}

// The tag returned is borrowed: once added it belongs to the set and is valid only as long as the
// set is.
Tag AddNew(TagSet set, int32_t number, int32_t type) {
  Tag tag = TagCreate(number, type, 0);
  EXPECT_NE(tag, nullptr);
  EXPECT_EQ(TagSetAdd(set, tag), 0);
  return tag;
}

TEST(TagSet, FindsAddsAndWalksTagsInOrder) {
  OwnedSet set = NewSet();
  EXPECT_EQ(TagSetSize(set.get()), 0);
  Tag width = AddNew(set.get(), 256, kTagLong);
  Tag name = AddNew(set.get(), 4104, kTagAscii);
  EXPECT_EQ(TagSetSize(set.get()), 2);
  EXPECT_EQ(TagSetFind(set.get(), 256), width);
  EXPECT_EQ(TagSetFind(set.get(), 4104), name);
  EXPECT_EQ(TagSetFind(set.get(), 257), nullptr);
  // Positions count from 0 in the order of adding; with two tags, 2 and -1 are outside and answer
  // null rather than a code.
  EXPECT_EQ(TagSetAt(set.get(), 0), width);
  EXPECT_EQ(TagSetAt(set.get(), 1), name);
  EXPECT_EQ(TagSetAt(set.get(), 2), nullptr);
  EXPECT_EQ(TagSetAt(set.get(), -1), nullptr);
}

TEST(TagSet, GrowsBeyondItsFirstAllocation) {
  OwnedSet set = NewSet();
  for (int32_t n = 0; n < 100; ++n) AddNew(set.get(), 1000 + n, kTagLong);
  EXPECT_EQ(TagSetSize(set.get()), 100);
  // Looking up each tag by position and by number must give the same pointer, so growth may
  // neither reorder nor replace tags.
  for (int32_t n = 0; n < 100; ++n) EXPECT_EQ(TagSetAt(set.get(), n), TagSetFind(set.get(), 1000 + n));
}

TEST(TagSet, RefusesATagItAlreadyOwnsOrANumberItHolds) {
  OwnedSet set = NewSet();
  OwnedSet other = NewSet();
  Tag tag = AddNew(set.get(), 256, kTagLong);
  EXPECT_EQ(TagSetAdd(set.get(), tag), kTagAlreadyOwned);
  // A tag has at most one owner, so a second set refuses it just as its own set does.
  EXPECT_EQ(TagSetAdd(other.get(), tag), kTagAlreadyOwned);
  EXPECT_EQ(TagFree(tag), kTagAlreadyOwned) << "a tag in a set belongs to the set";

  // The twin has another type, which shows that the number alone makes a duplicate.
  Tag twin = TagCreate(256, kTagShort, 0);
  EXPECT_EQ(TagSetAdd(set.get(), twin), kTagDuplicate);
  // The refused add took no ownership, so without this call the twin would leak.
  EXPECT_EQ(TagFree(twin), 0) << "a refused tag stays the caller's";
}

TEST(TagSet, NullArgumentsAnswerCodes) {
  EXPECT_EQ(TagSetCreate(nullptr), kTagInvalidArgument);
  EXPECT_EQ(TagSetFree(nullptr), kTagInvalidArgument);
  EXPECT_EQ(TagSetAdd(nullptr, nullptr), kTagInvalidArgument);
  // Functions that return a tag answer null and the size answers 0; the others report the null
  // argument as a code.
  EXPECT_EQ(TagSetFind(nullptr, 256), nullptr);
  EXPECT_EQ(TagSetSize(nullptr), 0);
  EXPECT_EQ(TagPutValue(nullptr, 1), kTagInvalidArgument);
  int32_t value = 0;
  EXPECT_EQ(TagGetValue(nullptr, &value), kTagInvalidArgument);
  EXPECT_EQ(TagGetData(nullptr, 0, kTagLong, 1, &value), kTagInvalidArgument);
  EXPECT_EQ(TagPutData(nullptr, 0, kTagLong, 1, &value), kTagInvalidArgument);
  uint32_t flags = 0;
  EXPECT_EQ(TagGetFlags(nullptr, &flags), kTagInvalidArgument);
}

TEST(Tag, CreateRefusesUnknownTypesAndNumbers) {
  EXPECT_EQ(TagCreate(256, 1, 0), nullptr);
  EXPECT_EQ(TagCreate(256, 6, 0), nullptr);
  // Both numbers lie just outside 16 bits: -1 is below 0 and 0x10000 is one more than 65535.
  EXPECT_EQ(TagCreate(-1, kTagLong, 0), nullptr);
  EXPECT_EQ(TagCreate(0x10000, kTagLong, 0), nullptr);
}

TEST(Tag, TellsItsNumberTypeAndCount) {
  OwnedSet set = NewSet();
  Tag map = AddNew(set.get(), 320, kTagShort);
  EXPECT_EQ(TagGetNumber(map), 320);
  EXPECT_EQ(TagGetType(map), kTagShort);
  EXPECT_EQ(TagGetCount(map), 0);
  ASSERT_EQ(TagResize(map, 48), 0);
  EXPECT_EQ(TagGetCount(map), 48);
  const char name[] = "a.png";
  Tag text = AddNew(set.get(), 4104, kTagAscii);
  // sizeof counts the terminator, so "a.png" is stored as 6 values, and that is the count read
  // back.
  ASSERT_EQ(TagPutData(text, 0, kTagAscii, sizeof name, name), 0);
  EXPECT_EQ(TagGetCount(text), 6);
  // The code comes back through the same integer that otherwise carries the number, type or count.
  EXPECT_EQ(TagGetNumber(nullptr), kTagInvalidArgument);
  EXPECT_EQ(TagGetType(nullptr), kTagInvalidArgument);
  EXPECT_EQ(TagGetCount(nullptr), kTagInvalidArgument);
}

TEST(Tag, NewTagHasNoValue) {
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 2314, kTagLong);
  // A marker value: the failed get must leave the caller's variable alone.
  int32_t value = 77;
  EXPECT_EQ(TagGetValue(tag, &value), kTagNoValue);
  EXPECT_EQ(value, 77);
}

// A row with put equal to 0 must read its value back; in the other rows the get must fail as well.
struct SingleValueCase {
  int32_t type;
  int32_t value;
  int32_t put;   // answer of TagPutValue
};

class TagSingleValue : public ::testing::TestWithParam<SingleValueCase> {};

TEST_P(TagSingleValue, KeepsTheValueInTheTypesWidth) {
  const SingleValueCase& c = GetParam();
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 300, c.type);
  EXPECT_EQ(TagPutValue(tag, c.value), c.put);
  // No row stores this number, so a get that succeeds without writing can't pass.
  int32_t read = -12345;
  if (c.put == 0) {
    EXPECT_EQ(TagGetValue(tag, &read), 0);
    EXPECT_EQ(read, c.value);
  } else {
    // Only failure is required, because the rows that come here include both range and type
    // refusals.
    EXPECT_NE(TagGetValue(tag, &read), 0);
  }
}

// The limits of each width: a short is unsigned and takes 0 to 65535, so 65536 and -1 are out of
// range, while a long is signed and holds 0x130000, which needs more than 16 bits. Text and
// rational tags refuse a single integer by type, whatever its value.
INSTANTIATE_TEST_SUITE_P(Types, TagSingleValue,
                         ::testing::Values(SingleValueCase{kTagLong, 2, 0}, SingleValueCase{kTagLong, -7, 0},
                                           SingleValueCase{kTagLong, 0x130000, 0},
                                           SingleValueCase{kTagShort, 65535, 0}, SingleValueCase{kTagShort, 0, 0},
                                           SingleValueCase{kTagShort, 65536, kTagOutOfRange},
                                           SingleValueCase{kTagShort, -1, kTagOutOfRange},
                                           SingleValueCase{kTagAscii, 1, kTagTypeMismatch},
                                           SingleValueCase{kTagRational, 1, kTagTypeMismatch}));

TEST(Tag, PutValueMakesASingleValue) {
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 320, kTagShort);
  ASSERT_EQ(TagResize(tag, 48), 0);
  // Putting a single value cuts the 48 values to one, so asking for two below is out of range.
  ASSERT_EQ(TagPutValue(tag, 9), 0);
  uint16_t two[2] = {};
  EXPECT_EQ(TagGetData(tag, 0, kTagShort, 2, two), kTagOutOfRange);
  EXPECT_EQ(TagGetData(tag, 0, kTagShort, 1, two), 0);
  EXPECT_EQ(two[0], 9);
}

TEST(Tag, ShortValuesAreSixteenBitsWide) {
  OwnedSet set = NewSet();
  Tag map = AddNew(set.get(), 320, kTagShort);
  // 257 and 0xABCD have something in both bytes, so a store that kept only 8 bits would show.
  const uint16_t values[6] = {0, 65535, 257, 0xABCD, 1, 2};
  ASSERT_EQ(TagPutData(map, 0, kTagShort, 6, values), 0);
  uint16_t back[6] = {};
  ASSERT_EQ(TagGetData(map, 0, kTagShort, 6, back), 0);
  EXPECT_EQ(std::memcmp(values, back, sizeof values), 0);
  uint16_t one = 0;
  // The index counts values, not bytes: 3 is the fourth short.
  ASSERT_EQ(TagGetData(map, 3, kTagShort, 1, &one), 0);
  EXPECT_EQ(one, 0xABCD);
}

TEST(Tag, IntegerTypesConvertWhereTheValueFits) {
  OwnedSet set = NewSet();
  Tag shortTag = AddNew(set.get(), 258, kTagShort);
  // 8 fits a short and 70000 does not. The whole put is refused, including the 8 that came first.
  const int32_t longs[2] = {8, 70000};
  EXPECT_EQ(TagPutData(shortTag, 0, kTagLong, 2, longs), kTagOutOfRange);
  int32_t unchanged = 0;
  EXPECT_EQ(TagGetValue(shortTag, &unchanged), kTagNoValue) << "a refused put stores nothing";
  ASSERT_EQ(TagPutData(shortTag, 0, kTagLong, 1, longs), 0);
  int32_t wide = 0;
  ASSERT_EQ(TagGetData(shortTag, 0, kTagLong, 1, &wide), 0);
  EXPECT_EQ(wide, 8);

  Tag longTag = AddNew(set.get(), 256, kTagLong);
  ASSERT_EQ(TagPutValue(longTag, 70000), 0);
  uint16_t narrow = 0;
  // The type argument describes the caller's buffer, not the tag. The stored 70000 has no 16-bit
  // form, so the get is refused and the buffer stays as it was.
  EXPECT_EQ(TagGetData(longTag, 0, kTagShort, 1, &narrow), kTagOutOfRange);
  EXPECT_EQ(narrow, 0);
}

TEST(Tag, RationalsHoldNumeratorAndDenominator) {
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 282, kTagRational);
  // One rational is two 32-bit words, numerator first, so a count of 1 moves both array elements.
  const uint32_t pair[2] = {300, 1};
  ASSERT_EQ(TagPutData(tag, 0, kTagRational, 1, pair), 0);
  uint32_t back[2] = {};
  ASSERT_EQ(TagGetData(tag, 0, kTagRational, 1, back), 0);
  EXPECT_EQ(back[0], 300u);
  EXPECT_EQ(back[1], 1u);
  // Unlike longs and shorts, rationals are not converted to another type.
  EXPECT_EQ(TagGetData(tag, 0, kTagLong, 1, back), kTagTypeMismatch);
}

TEST(Tag, IndexesAndCountsOutsideTheValuesAreRefused) {
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 320, kTagShort);
  ASSERT_EQ(TagResize(tag, 4), 0);
  uint16_t guard[8];
  // Filled with 0x5A bytes, each element reads 0x5A5A, so a write by any refused get would be
  // noticed.
  std::memset(guard, 0x5A, sizeof guard);
  EXPECT_EQ(TagGetData(tag, 4, kTagShort, 1, guard), kTagOutOfRange);
  // Index 3 is the last of the four values, so two from there run one past the end.
  EXPECT_EQ(TagGetData(tag, 3, kTagShort, 2, guard), kTagOutOfRange);
  EXPECT_EQ(TagGetData(tag, 0, kTagShort, 5, guard), kTagOutOfRange);
  // Negative indexes and counts get kTagInvalidArgument, while positive ones that reach too far
  // get kTagOutOfRange.
  EXPECT_EQ(TagGetData(tag, -1, kTagShort, 1, guard), kTagInvalidArgument);
  EXPECT_EQ(TagGetData(tag, 0, kTagShort, -1, guard), kTagInvalidArgument);
  // The sum of index and count doesn't fit in 32 signed bits; a check that let it wrap to a
  // negative number would let the read through.
  EXPECT_EQ(TagGetData(tag, 0x7FFFFFFF, kTagShort, 0x7FFFFFFF, guard), kTagOutOfRange);
  for (uint16_t v : guard) EXPECT_EQ(v, 0x5A5A) << "a refused read writes nothing";
  EXPECT_EQ(TagPutData(tag, 0x7FFFFFFF, kTagShort, 1, guard), kTagOutOfRange);
  // A put normally grows the tag, but this count is refused before the source is read, as guard
  // holds only 8 values.
  EXPECT_EQ(TagPutData(tag, 1, kTagShort, 0x7FFFFFFF, guard), kTagOutOfRange);
  EXPECT_EQ(TagResize(tag, -1), kTagInvalidArgument);
  EXPECT_EQ(TagGetData(tag, 0, kTagShort, 4, guard), 0);
  EXPECT_EQ(TagGetData(tag, 4, kTagShort, 0, guard), 0) << "no values from the end is no fault";
}

TEST(Tag, PutDataGrowsTheTagAndZeroFillsTheGap) {
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 320, kTagShort);
  const uint16_t value = 7;
  // A put at index 5 of an empty tag makes 6 values, the first five of them zero.
  ASSERT_EQ(TagPutData(tag, 5, kTagShort, 1, &value), 0);
  uint16_t all[6];
  // Filled with ones first, so the zeros checked below must come from the tag.
  std::memset(all, 0xFF, sizeof all);
  ASSERT_EQ(TagGetData(tag, 0, kTagShort, 6, all), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(all[i], 0);
  EXPECT_EQ(all[5], 7);
}

TEST(Tag, ResizeKeepsValuesAndZeroFillsNewOnes) {
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 320, kTagShort);
  const uint16_t values[3] = {1, 2, 3};
  ASSERT_EQ(TagPutData(tag, 0, kTagShort, 3, values), 0);
  ASSERT_EQ(TagResize(tag, 5), 0);
  uint16_t back[5];
  ASSERT_EQ(TagGetData(tag, 0, kTagShort, 5, back), 0);
  EXPECT_EQ(back[2], 3);
  EXPECT_EQ(back[3], 0);
  EXPECT_EQ(back[4], 0);
  // Shrinking drops the values past the new count, so reading three is now out of range.
  ASSERT_EQ(TagResize(tag, 2), 0);
  EXPECT_EQ(TagGetData(tag, 0, kTagShort, 3, back), kTagOutOfRange);
}

struct AsciiCase {
  const char* stored;  // nullptr: no values at all
  int storedLength;    // bytes stored, terminator included or not
  int32_t count;
  int32_t answer;
  const char* text;
};

class TagAsciiText : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(TagAsciiText, AlwaysLeavesATerminatedText) {
  const AsciiCase& c = GetParam();
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 4104, kTagAscii);
  // Without a put the tag has no values; reading it as text still succeeds and gives an empty
  // string, where an integer get answers kTagNoValue.
  if (c.stored) {
    ASSERT_EQ(TagPutData(tag, 0, kTagAscii, c.storedLength, c.stored), 0);
  }
  // Larger than the biggest count, 261, so the byte just past count is inside the buffer and can
  // be checked.
  char buffer[300];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(TagGetData(tag, 0, kTagAscii, c.count, buffer), c.answer);
  EXPECT_STREQ(buffer, c.text);
  EXPECT_EQ(buffer[c.count], 'x') << "nothing is written past count";
}

// Count includes room for the terminator: 6 takes all of "a.png", while 5 leaves room for "a.pn"
// and answers kTagOutOfRange. So a text that is too long is still written, cut short, unlike a
// refused integer read. The rows storing 5 bytes have no terminator in the tag, and the get adds
// it.
INSTANTIATE_TEST_SUITE_P(Texts, TagAsciiText,
                         ::testing::Values(AsciiCase{nullptr, 0, 261, 0, ""},
                                           AsciiCase{"a.png", 6, 261, 0, "a.png"},
                                           AsciiCase{"a.png", 5, 261, 0, "a.png"},
                                           AsciiCase{"a.png", 6, 6, 0, "a.png"},
                                           AsciiCase{"a.png", 6, 5, kTagOutOfRange, "a.pn"},
                                           AsciiCase{"a.png", 5, 5, kTagOutOfRange, "a.pn"}));

TEST(Tag, LongTextIsCutAndReported) {
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 4104, kTagAscii);
  std::string name(400, 'n');
  ASSERT_EQ(TagPutData(tag, 0, kTagAscii, static_cast<int32_t>(name.size() + 1), name.c_str()), 0);
  char buffer[264];
  // A count of 261 holds 260 letters and the terminator, though 401 bytes are stored.
  EXPECT_EQ(TagGetData(tag, 0, kTagAscii, 261, buffer), kTagOutOfRange);
  EXPECT_EQ(std::strlen(buffer), 260u);
}

TEST(Tag, FlagWordsAreKeptAndPutsMarkTheTagChanged) {
  OwnedSet set = NewSet();
  Tag tag = AddNew(set.get(), 256, kTagLong);
  uint32_t flags = 99;
  ASSERT_EQ(TagGetFlags(tag, &flags), 0);
  EXPECT_EQ(flags, 0u);
  ASSERT_EQ(TagPutValue(tag, 10), 0);
  ASSERT_EQ(TagGetFlags(tag, &flags), 0);
  EXPECT_EQ(flags & kTagFlagChanged, kTagFlagChanged);
  // Putting flags replaces the whole word and doesn't mark the tag changed itself, so the changed
  // bit can be cleared this way.
  ASSERT_EQ(TagPutFlags(tag, (flags & ~kTagFlagChanged) | 0x100), 0);
  ASSERT_EQ(TagGetFlags(tag, &flags), 0);
  EXPECT_EQ(flags, 0x100u);
}

}  // namespace
