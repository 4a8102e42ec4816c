// The driver loaded as a host loads it, with its documents on the memory disk:
// every instance a test makes through this fixture is freed after the test,
// and the disk starts and ends empty.
#pragma once

#include <string>
#include <vector>

#include "tests/common/driver_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/png_builder.h"

namespace testing_support {

class DriverOnMemoryDisk : public LoadedDriver {
 protected:
  void SetUp() override {
    LoadedDriver::SetUp();
    MemoryDisk::Get().Reset();
    disk_ = MemoryDiskFns();
  }
  void TearDown() override {
    for (PngDocument* doc : docs_) ops().Free(doc);
    MemoryDisk::Get().Reset();
    LoadedDriver::TearDown();
  }

  // The file, stored under name and opened for reading on a new instance.
  OpenedImage OpenStored(const std::string& name, const Bytes& file) {
    MemoryDisk::Get().Put(name, file);
    OpenedImage opened = OpenForReading(ops(), name, &disk_);
    docs_.push_back(opened.doc);
    return opened;
  }

  IOFns disk_ = {};
  std::vector<PngDocument*> docs_;  // freed after the test
};

}  // namespace testing_support
