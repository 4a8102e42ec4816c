// The driver's name and its write subformats, as a host asks for them through
// the operations table and the host library's format registry. The host
// library linked here is new enough, so every request passes the check.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "support/localisation.h"
#include "tests/common/driver_fixture.h"
#include "tests/common/test_support.h"

namespace {

using Driver = testing_support::LoadedDriver;

constexpr const char* kLocalisationLibrary = "QELLOCN.DLL";

decltype(&LocCatalogueUse) CatalogueUse() {
  return reinterpret_cast<decltype(&LocCatalogueUse)>(
      platform::ModuleSymbol(platform::ModuleFind(kLocalisationLibrary), "LocCatalogueUse"));
}

TEST_F(Driver, NameIsTheDisplayNameWithItsTerminatorOnly) {
  char name[64];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(ops().GetName(name), 0);
  EXPECT_STREQ(name, "Portable Network Graphics Format (*.PNG)");
  EXPECT_EQ(name[std::strlen(name) + 1], 'x') << "nothing is written past the terminator";
}

TEST_F(Driver, NameIsLocalised) {
  const std::string catalogue = testing_support::ScratchFile("catalogue.txt");
  const std::string lines = "Portable Network Graphics Format (*.PNG)\tFormat Portable Network Graphics (*.PNG)\n";
  testing_support::WriteFileBytes(catalogue, std::vector<uint8_t>(lines.begin(), lines.end()));
  ASSERT_NE(CatalogueUse(), nullptr);
  ASSERT_EQ(CatalogueUse()(catalogue.c_str()), 1);
  char name[64];
  EXPECT_EQ(ops().GetName(name), 0);
  CatalogueUse()("");
  EXPECT_STREQ(name, "Format Portable Network Graphics (*.PNG)");
}

TEST_F(Driver, RegistryCountsOneFormatWithSixSubformats) {
  int16_t number = -1;
  EXPECT_EQ(ops().GetFormatCount(0, 0, &number), 1);
  EXPECT_EQ(number, 41) << "the registry fills in the format's number after the driver cleared it";
  EXPECT_EQ(ops().GetFormatCount(1, 0, nullptr), 6);
}

TEST_F(Driver, RegistryNamesTheFormatAndItsSubformatsInOrder) {
  uint8_t name[64];
  ASSERT_EQ(ops().GetFormatName(-1, sizeof name, 0, name, nullptr), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "Portable Network Graphics (*.PNG)");
  const char* expected[] = {"Binary", "4 bit Gray", "8 bit Gray", "4 bit Palette", "8 bit Palette", "24 bit Color"};
  for (int32_t index = 0; index < 6; ++index) {
    ASSERT_EQ(ops().GetFormatName(index, sizeof name, 0, name, nullptr), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(name), expected[index]);
  }
  EXPECT_LT(ops().GetFormatName(6, sizeof name, 0, name, nullptr), 0) << "the registry's answer passes through";
}

struct SubformatCase {
  int32_t index;
  std::vector<TagValuePair> pairs;  // with 259 holding the compression value asked for
};

void PrintTo(const SubformatCase& c, std::ostream* out) { *out << "subformat " << c.index; }

class SubformatTagsOf : public testing_support::LoadedDriver, public ::testing::WithParamInterface<SubformatCase> {};

TEST_P(SubformatTagsOf, AreTheTemplateAdjustedForTheSubformat) {
  for (int32_t compression : {1, 5, 0x7FFF0001}) {
    TagValueList list;
    std::memset(&list, 0x55, sizeof list);
    uint8_t name[32];
    ASSERT_EQ(ops().GetFormatName(GetParam().index, sizeof name, compression, name, &list.count), 0);
    std::vector<TagValuePair> expected = GetParam().pairs;
    expected[0].value = compression;
    ASSERT_EQ(list.count, static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(list.pairs[i].tag, expected[i].tag) << "pair " << i;
      EXPECT_EQ(list.pairs[i].value, expected[i].value) << "pair " << i;
    }
    // The host's list needs room for 7 pairs and no more.
    for (int i = 7; i < 14; ++i) EXPECT_EQ(list.pairs[i].tag, 0x55555555) << "pair " << i << " is untouched";
  }
}

const std::vector<TagValuePair> kBinary = {{259, 0}, {1687, 1}, {1688, 1}, {277, 1}, {258, 1}, {262, 1}};

INSTANTIATE_TEST_SUITE_P(
    Subformats, SubformatTagsOf,
    ::testing::Values(SubformatCase{0, kBinary},
                      SubformatCase{1, {{259, 0}, {1687, 1}, {1688, 1}, {277, 1}, {258, 4}, {262, 1}}},
                      SubformatCase{2, {{259, 0}, {1687, 1}, {1688, 1}, {277, 1}, {258, 8}, {262, 1}}},
                      SubformatCase{3, {{259, 0}, {1687, 1}, {1688, 1}, {277, 1}, {258, 4}, {262, 3}}},
                      SubformatCase{4, {{259, 0}, {1687, 1}, {1688, 1}, {277, 1}, {258, 8}, {262, 3}}},
                      SubformatCase{5, {{259, 0}, {1687, 1}, {1688, 1}, {277, 3}, {258, 8}, {262, 2}, {284, 1}}}));

TEST_F(Driver, SubformatTagsStayTheSameOverManyRequests) {
  // Every answer is built from the template afresh, in any order of requests.
  std::vector<std::vector<int32_t>> first(6);
  for (int round = 0; round < 200; ++round) {
    const int32_t index = (round * 5 + round / 6) % 6;
    TagValueList list = {};
    uint8_t name[32];
    ASSERT_EQ(ops().GetFormatName(index, sizeof name, 1, name, &list.count), 0);
    std::vector<int32_t> seen(reinterpret_cast<int32_t*>(&list), reinterpret_cast<int32_t*>(&list) + 1 + 2 * 7);
    if (first[index].empty())
      first[index] = seen;
    else
      ASSERT_EQ(seen, first[index]) << "round " << round << ", subformat " << index;
  }
}

}  // namespace
