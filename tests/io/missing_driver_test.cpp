// The stream driver table when the RAM disk cannot be loaded: this program
// sits in a folder of its own, where no "dazevud" is. Every mem:// name fails,
// and the library is not looked for again, even once one appears. One case,
// since it puts the library into the shared folder part way.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io/stream_drivers.h"
#include "io/stream_functions.h"
#include "platform/modules.h"
#include "support/error_codes.h"
#include "tests/common/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramPath;

TEST(MissingStreamDriver, EveryMemNameFailsAndTheLibraryIsNotLookedForAgain) {
  const fs::path beside = fs::path(ProgramPath(QEL_CASE_DIR)) / QEL_RAM_DISK_FILE_NAME;
  std::error_code ignored;
  fs::remove(beside, ignored);  // left by an interrupted run
  const StreamDriver& entry = StreamDrivers()[0];

  EXPECT_EQ(StreamOpen("mem://image.png", 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(entry.loadFailed.load(), 1u);
  EXPECT_EQ(entry.module.load(), nullptr);
  EXPECT_EQ(entry.fns.load(), nullptr);

  // A RAM disk that would load now is not tried.
  fs::copy_file(ProgramPath(QEL_RAM_DISK_LIBRARY), beside);
  EXPECT_EQ(StreamOpen("mem://image.png", 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(StreamOpen("mem://other.png", 0, 0, 0, 2), kStreamOpenFailed);
  EXPECT_EQ(StreamCreate("mem://image.png", 0, 0, 0, 0), kStreamCreateFailed);
  EXPECT_EQ(StreamDelete("mem://image.png", 0), kStreamNoFunction);
  EXPECT_EQ(platform::ModuleFind("dazevud"), nullptr) << "the library was loaded after all";
  EXPECT_EQ(entry.module.load(), nullptr);

  // The copy is a library that loads, so the refusals above were the table's.
  platform::Module* copy = platform::ModuleLoad(beside.string().c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(platform::ModuleSymbol(copy, "RIOGetIOFuncs"), nullptr);
  platform::ModuleFree(copy);
  fs::remove(beside, ignored);
}

TEST(MissingStreamDriver, OtherNamesAreStillFiles) {
  std::string path = testing_support::ScratchFile("plain.bin");
  int32_t handle = StreamCreate(path.c_str(), 0, 0, 0, 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(StreamWrite(handle, "x", 1), 0);
  EXPECT_EQ(StreamClose(handle), 0);
  EXPECT_EQ(StreamDelete(path.c_str(), 0), 0);
}

}  // namespace
