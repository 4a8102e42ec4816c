// The handler through which a host takes over its drivers' warnings.

#include <gtest/gtest.h>

#include "host/dodevovn.h"

namespace {

void QEL_API Ignore(void*, const char*, const char*) {}

TEST(WarningHandler, IsHandedToDriversWithItsContextUntilRemoved) {
  // A non-null marker, never dereferenced: the null found afterwards must have been written by the
  // call.
  void* context = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(HostGetWarningHandler(&context), nullptr) << "none is installed at first";
  EXPECT_EQ(context, nullptr);
  int host = 0;
  ASSERT_EQ(HostSetWarningHandler(Ignore, &host), 0);
  EXPECT_EQ(HostGetWarningHandler(&context), Ignore);
  EXPECT_EQ(context, &host);
  EXPECT_EQ(HostGetWarningHandler(nullptr), Ignore);
  // Removing the handler drops the context too, although &host is passed here, so the next get
  // writes null.
  ASSERT_EQ(HostSetWarningHandler(nullptr, &host), 0);
  EXPECT_EQ(HostGetWarningHandler(&context), nullptr) << "the warning box is back";
  EXPECT_EQ(context, nullptr);
}

}  // namespace
