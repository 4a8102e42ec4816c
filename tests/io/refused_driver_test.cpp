// The stream driver table meeting a library whose record is of version 2:
// this program sits in a folder of its own beside a stand-in for the RAM disk
// that answers such a record (stream_driver_variant.cpp). The record is
// refused, the library unloaded and not tried again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io/stream_drivers.h"
#include "io/stream_functions.h"
#include "platform/modules.h"
#include "support/error_codes.h"
#include "tests/common/test_support.h"
#include "tests/io/stream_driver_variant.h"

namespace {

TEST(RefusedStreamDriver, ARecordBelowVersionThreeIsRefusedAndTheLibraryUnloaded) {
  const std::string beside =
      (std::filesystem::path(testing_support::ProgramPath(QEL_CASE_DIR)) / QEL_VARIANT_FILE_NAME).string();
  // This case holds the library too, so that it can ask how often its record
  // was asked for; the table's own reference must be gone in the end.
  platform::Module* held = platform::ModuleLoad(beside.c_str());
  ASSERT_NE(held, nullptr);
  auto requests = reinterpret_cast<VariantRecordRequestsFn>(platform::ModuleSymbol(held, "VariantRecordRequests"));
  ASSERT_NE(requests, nullptr);
  const StreamDriver& entry = StreamDrivers()[0];

  // The stand-in's open would answer a handle: a refused record is never used.
  EXPECT_EQ(StreamOpen("mem://image.png", 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(requests(), 1);
  EXPECT_EQ(entry.loadFailed.load(), 1u);
  EXPECT_EQ(entry.module.load(), nullptr);
  EXPECT_EQ(entry.fns.load(), nullptr);

  EXPECT_EQ(StreamOpen("mem://image.png", 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(StreamCreate("mem://image.png", 0, 0, 0, 0), kStreamCreateFailed);
  EXPECT_EQ(StreamDelete("mem://image.png", 0), kStreamNoFunction);
  EXPECT_EQ(requests(), 1) << "the library is not tried again";

  platform::ModuleFree(held);
  EXPECT_EQ(platform::ModuleFind("dazevud"), nullptr) << "the table kept a reference to the refused library";
}

}  // namespace
