// The error map: the operating system's last error in the host's numbering.

#include <gtest/gtest.h>

#include "io/error_map.h"
#include "platform/last_error.h"
#include "support/error_codes.h"

namespace {

// Runs MapLastError over a table: each case sets the platform's last error, asks for the mapping
// and compares the code that comes back.
struct MapCase {
  uint32_t lastError;
  int32_t code;
};

class ErrorMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(ErrorMap, TurnsTheLastErrorIntoTheHostsCode) {
  // Set directly before the call, since the map takes its input from the last error and not from
  // an argument.
  platform::SetLastError(GetParam().lastError);
  // The argument is handed back for errors without a mapping: 109 gives kStreamNoResources, while
  // 112 gives -7777.
  EXPECT_EQ(MapLastError(-7777), GetParam().code);
}

// Unmapped numbers next to mapped ones, such as 32 beside 33, catch a mapping that covers too wide
// a range.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorMap,
    ::testing::Values(MapCase{1, kStreamInvalidParameter}, MapCase{87, kStreamInvalidParameter},
                      MapCase{2, kStreamNotFound}, MapCase{3, kStreamNotFound}, MapCase{18, kStreamNotFound},
                      MapCase{5, kStreamAccessDenied}, MapCase{12, kStreamAccessDenied},
                      MapCase{6, kStreamInvalidHandle}, MapCase{4, kStreamNoResources},
                      MapCase{8, kStreamNoResources}, MapCase{16, kStreamNoResources}, MapCase{26, kStreamNoResources},
                      MapCase{109, kStreamNoResources}, MapCase{206, kStreamNoResources},
                      MapCase{234, kStreamNoResources}, MapCase{33, kStreamLockViolation},
                      MapCase{36, kStreamSharingBufferExceeded},
                      // No error and every other error: the caller's default.
                      MapCase{0, -7777}, MapCase{32, -7777}, MapCase{80, -7777}, MapCase{112, -7777},
                      MapCase{131, -7777}, MapCase{0xFFFFFFFFu, -7777}));

}  // namespace
