// A host's view of the driver: the library loaded at run time through the
// host library's loader, and its operations table.
#pragma once

#include <gtest/gtest.h>

#include "host/dodevovn.h"

namespace testing_support {

class LoadedDriver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(HostDriverLoad("qelpng", &driver_), 0) << "the driver library is not found"; }
  void TearDown() override { HostDriverUnload(&driver_); }

  const QelDriverOps& ops() const { return driver_.ops; }
  HostDriver driver_ = {};
};

}  // namespace testing_support
