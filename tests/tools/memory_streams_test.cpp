// The stream functions over memory files, held to the contract of the
// driver's own: positive handles, reads that answer 0 at the end, seeks from
// each origin, writes that grow the file.

#include <gtest/gtest.h>

#include "support/error_codes.h"
#include "tools/memory_streams.h"

namespace tool {
namespace {

TEST(MemoryStreams, ReadSeekAndWriteLikeAFile) {
  IOFns fns = MemoryStreamFunctions();
  EXPECT_EQ(fns.version, kIOFnsVersion);
  PutMemoryFile("in", {1, 2, 3, 4, 5});
  int32_t handle = fns.open("in", 0, 0, 0, 0);
  ASSERT_GT(handle, 0);
  uint8_t buffer[8] = {};
  EXPECT_EQ(fns.read(handle, buffer, 3), 3);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(fns.seek(handle, 0, 2), 5);
  EXPECT_EQ(fns.read(handle, buffer, 8), 0);
  EXPECT_EQ(fns.seek(handle, -2, 1), 3);
  EXPECT_EQ(fns.read(handle, buffer, 8), 2);
  EXPECT_EQ(buffer[1], 5);
  EXPECT_EQ(fns.seek(handle, -1, 0), kStreamSeekFailed);
  EXPECT_EQ(fns.close(handle), 0);
  EXPECT_EQ(fns.close(0), 0);
  EXPECT_EQ(fns.read(handle, buffer, 1), kStreamInvalidHandle);
  EXPECT_EQ(fns.open("missing", 0, 0, 0, 0), kStreamOpenFailed);

  int32_t out = fns.create("out", 0, 0, 0, 0);
  ASSERT_GT(out, 0);
  EXPECT_EQ(fns.write(out, "abcdef", 6), 0);
  EXPECT_EQ(fns.seek(out, 1, 0), 1);
  EXPECT_EQ(fns.write(out, "XY", 2), 0);
  EXPECT_EQ(fns.close(out), 0);
  std::vector<uint8_t> written = TakeMemoryFile("out");
  EXPECT_EQ(std::string(written.begin(), written.end()), "aXYdef");
  EXPECT_TRUE(TakeMemoryFile("out").empty());
  EXPECT_EQ(fns.remove("in", 0), 0);
  EXPECT_EQ(fns.open("in", 0, 0, 0, 0), kStreamOpenFailed);
}

}  // namespace
}  // namespace tool
