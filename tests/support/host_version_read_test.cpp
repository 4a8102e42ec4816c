// Reading the host library's version from its version data, for builds of
// the host library with the version data of each case. This program links no
// host library: each case loads the build it needs and unloads it again.

#include <gtest/gtest.h>

#include <string>

#include "platform/modules.h"
#include "support/host_library.h"
#include "support/host_version.h"
#include "tests/common/host_versions.h"

namespace {

struct ReadCase {
  const char* variant;
  HostVersion expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.variant; }

class ReadHostVersionOf : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadHostVersionOf, GivesTheOutcomeOfItsVersionData) {
  ASSERT_EQ(platform::ModuleFind(kHostLibraryName), nullptr) << "a host library is loaded already";
  platform::Module* host = platform::ModuleLoad(testing_support::HostLibraryVariant(GetParam().variant).c_str());
  ASSERT_NE(host, nullptr) << testing_support::HostLibraryVariant(GetParam().variant);
  const HostVersion version = ReadHostVersion();
  platform::ModuleFree(host);
  EXPECT_EQ(version.major, GetParam().expected.major);
  EXPECT_EQ(version.minor, GetParam().expected.minor);
  EXPECT_EQ(platform::ModuleFind(kHostLibraryName), nullptr) << "the host library stayed loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ReadHostVersionOf,
    ::testing::Values(ReadCase{"52.3.1.7", {52, 3}}, ReadCase{"51.180.0.1", {51, 180}},
                      ReadCase{"51.179.0.1", {51, 179}}, ReadCase{"50.999", {50, 999}},
                      // Version data that hold no readable version.
                      ReadCase{"no-translation", kHostVersionMissing},
                      ReadCase{"other-translation", kHostVersionMissing},
                      ReadCase{"empty-file-version", kHostVersionMissing},
                      // A library without version data cannot be looked at.
                      ReadCase{"no-version-data", kHostVersionUnreachable}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      std::string name = info.param.variant;
      for (char& c : name)
        if (c == '.' || c == '-') c = '_';
      return name;
    });

TEST(HostVersionCheck, WithoutAHostLibraryEveryCheckPassesAndShowsNothing) {
  ASSERT_EQ(platform::ModuleFind(kHostLibraryName), nullptr);
  EXPECT_EQ(ReadHostVersion(), kHostVersionUnreachable);
#if !defined(_WIN32)
  ::testing::internal::CaptureStderr();
#endif
  // On win32 a warning would be a box that nobody closes: the case would
  // time out instead of passing.
  EXPECT_EQ(HostVersionCheck(51, 180, "PNG"), 0);
  EXPECT_EQ(HostVersionCheck(99, 0, "PNG"), 0);
#if !defined(_WIN32)
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
#endif
}

}  // namespace
