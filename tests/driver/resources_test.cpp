// The driver's own resources: the string that a host shows with -15001, and
// the driver's version information.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/module_strings.h"
#include "platform/modules.h"
#include "platform/version_info.h"
#include "support/error_codes.h"
#include "tests/common/driver_fixture.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using Driver = testing_support::LoadedDriver;

// Both tests look up resources of the driver the fixture has loaded, through the platform layer;
// the cast gives the fixture's module handle the type those lookups take.
platform::Module* DriverModule(const HostDriver& driver) { return static_cast<platform::Module*>(driver.module); }

TEST_F(Driver, StringTableHoldsTheBitDepthText) {
  char text[64];
#if defined(_WIN32)
  // What a host does with the code -15001.
  EXPECT_EQ(LoadStringA(static_cast<HMODULE>(driver_.module), -kQelBitDepth, text, sizeof text), 26);
  EXPECT_STREQ(text, "Unsupported PNG bit depth.");
#endif
  // The id is the error code with its sign dropped, and the answer counts characters without the
  // terminator.
  EXPECT_EQ(platform::ModuleString(DriverModule(driver_), 15001, text, sizeof text), 26);
  EXPECT_STREQ(text, "Unsupported PNG bit depth.");
  EXPECT_EQ(platform::ModuleString(DriverModule(driver_), 15002, text, sizeof text), 0);
  // Nine bytes hold eight characters and the terminator, so the answer is the length copied, not
  // the full 26.
  EXPECT_EQ(platform::ModuleString(DriverModule(driver_), 15001, text, 9), 8) << "cut to the buffer";
  EXPECT_STREQ(text, "Unsuppor");
}

TEST_F(Driver, VersionInformationGivesTheDriversVersion) {
  char file[4096];
  ASSERT_TRUE(platform::ModuleFileName(DriverModule(driver_), file, sizeof file));
  // The size comes first because the load fills a buffer of exactly that size; zero ends the test
  // before anything is loaded.
  std::vector<uint8_t> data(platform::VersionInfoSize(file));
  ASSERT_FALSE(data.empty());
  ASSERT_TRUE(platform::VersionInfoLoad(file, static_cast<uint32_t>(data.size()), data.data()));
  const void* value = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(platform::VersionInfoValue(data.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_GE(length, 4u);
  // Copied out, since a void pointer promises no alignment for a 32-bit read.
  uint32_t translation = 0;
  std::memcpy(&translation, value, sizeof translation);
  // The low word is the language 0x0409, the high word 0x04B0, which is 1200; the path below names
  // the language first, hence 040904b0.
  EXPECT_EQ(translation, 0x04B00409u) << "US English, code page 1200";
  ASSERT_TRUE(platform::VersionInfoValue(data.data(), "\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
  EXPECT_STREQ(static_cast<const char*>(value), QEL_DRIVER_VERSION);
}

}  // namespace
