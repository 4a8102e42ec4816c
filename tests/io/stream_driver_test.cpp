// Names handed to the stream driver table: the rewriting of the slashes after
// the first colon, the case-sensitive prefix, and mem:// streams through the
// default functions on the RAM disk, which sits beside this program as it
// sits beside the driver.

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "host/dazevud.h"
#include "io/stream_drivers.h"
#include "io/stream_functions.h"
#include "io/stream_handles.h"
#include "io/stream_record.h"
#include "support/error_codes.h"
#include "tests/common/test_support.h"

namespace {

struct NameCase {
  const char* name;
  const char* classified;  // the name after classification
  bool selectsTheRamDisk;
};

class Classification : public ::testing::TestWithParam<NameCase> {};

TEST_P(Classification, RewritesTheRunAfterTheFirstColonAndMatchesThePrefixCaseSensitively) {
  char name[kWorkingNameSize];
  std::snprintf(name, sizeof name, "%s", GetParam().name);
  StreamDriver* driver = ClassifyName(nullptr, name);
  EXPECT_STREQ(name, GetParam().classified);
  EXPECT_EQ(driver, GetParam().selectsTheRamDisk ? &StreamDrivers()[0] : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Classification,
    ::testing::Values(NameCase{"mem://a.png", "mem://a.png", true},
                      NameCase{"mem:\\\\dir\\a.png", "mem://dir\\a.png", true},  // later backslashes stay
                      NameCase{"mem:\\/\\\\x", "mem:////x", true},               // the whole run
                      NameCase{"mem:/\\", "mem://", true},
                      NameCase{"MEM://a.png", "MEM://a.png", false},  // the prefix heeds case
                      NameCase{"Mem:\\\\a.png", "Mem://a.png", false},
                      NameCase{"mem:\\a.png", "mem:/a.png", false},  // one slash is not the prefix
                      NameCase{"mem:a\\\\b", "mem:a\\\\b", false},   // no run right after the colon
                      NameCase{"memo://a", "memo://a", false},
                      NameCase{"c:\\dir\\a.png", "c:/dir\\a.png", false},
                      NameCase{"http:\\\\host\\a.png", "http://host\\a.png", false},
                      NameCase{"a:b:\\\\c", "a:b:\\\\c", false},  // only the first colon counts
                      NameCase{"dir\\a.png", "dir\\a.png", false},  // no colon
                      NameCase{"", "", false}));

TEST(StreamDriverTable, HasTheRamDiskAndEndsWithAnEntryWithoutPrefix) {
  StreamDriver* table = StreamDrivers();
  EXPECT_STREQ(table[0].prefix, "mem://");
  EXPECT_STREQ(table[0].library, "dazevud");
  EXPECT_EQ(table[1].prefix, nullptr);
}

TEST(StreamDriverTable, AClassifiedRecordNamesItsEntry) {
  StreamRecord record = {};
  char name[] = "mem://x";
  EXPECT_EQ(ClassifyName(&record, name), &StreamDrivers()[0]);
  EXPECT_EQ(record.driver, &StreamDrivers()[0]);
  StreamRecord file = {};
  char path[] = "x.png";
  EXPECT_EQ(ClassifyName(&file, path), nullptr);
  EXPECT_EQ(file.driver, nullptr);
}

// mem:// names through the default functions, on the RAM disk itself.
class MemStreams : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& name : names_) RamDiskRemoveFile(name.c_str());
  }
  std::string Put(const std::string& name, const std::string& contents) {
    names_.push_back(name);
    EXPECT_EQ(RamDiskPutFile(name.c_str(), contents.data(), static_cast<uint32_t>(contents.size())), 0);
    return name;
  }
  std::string Taken(const std::string& name) {
    int32_t size = RamDiskGetFile(name.c_str(), nullptr, 0);
    if (size < 0) return "(none)";
    std::string contents(static_cast<size_t>(size), '\0');
    RamDiskGetFile(name.c_str(), contents.data(), static_cast<uint32_t>(size));
    return contents;
  }
  std::vector<std::string> names_;
};

TEST_F(MemStreams, AFileThatTheHostPutInIsReadAndSought) {
  Put("mem://io/in.bin", "0123456789");
  int32_t handle = StreamOpen("mem://io/in.bin", 0, 0, 0, 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(FindStreamRecord(handle)->driver, &StreamDrivers()[0]);
  char buffer[16] = {};
  EXPECT_EQ(StreamRead(handle, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(StreamSeek(handle, -2, 2), 8);
  EXPECT_EQ(StreamRead(handle, buffer, 16), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(StreamRead(handle, buffer, 16), 0);
  EXPECT_EQ(StreamWrite(handle, "x", 1), kStreamAccessDenied) << "opened for reading";
  EXPECT_EQ(StreamClose(handle), 0);
}

TEST_F(MemStreams, ABackslashedNameOpensTheFileOfItsSlashedForm) {
  Put("mem://io/dir\\in.bin", "abc");
  int32_t handle = StreamOpen("mem:\\\\io/dir\\in.bin", 0, 0, 0, 0);
  ASSERT_GT(handle, 0);
  EXPECT_STREQ(FindStreamRecord(handle)->name, "mem:\\\\io/dir\\in.bin");
  char buffer[3];
  EXPECT_EQ(StreamRead(handle, buffer, 3), 3);
  EXPECT_EQ(StreamClose(handle), 0);
  EXPECT_EQ(StreamOpen("mem://io/dir/in.bin", 0, 0, 0, 0), kStreamOpenFailed) << "the later backslash stays";
}

TEST_F(MemStreams, ACapitalPrefixIsAFileNameNotTheRamDisk) {
  Put("MEM://io/in.bin", "on the RAM disk");
  Put("mem://io/in.bin", "on the RAM disk");
  EXPECT_EQ(StreamOpen("MEM://io/in.bin", 0, 0, 0, 0), kStreamOpenFailed) << "no such file on the disk";
}

TEST_F(MemStreams, AFileWrittenThroughTheDefaultFunctionsIsTakenOutByTheHost) {
  names_.push_back("mem://io/out.bin");
  int32_t handle = StreamCreate("mem://io/out.bin", 0, 0, 0, 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(StreamWrite(handle, "hello, ", 7), 0);
  EXPECT_EQ(StreamWrite(handle, "world", 5), 0);
  EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
  char buffer[12];
  EXPECT_EQ(StreamRead(handle, buffer, 12), 12);
  EXPECT_EQ(StreamClose(handle), 0);
  EXPECT_EQ(Taken("mem://io/out.bin"), "hello, world");

  EXPECT_EQ(StreamDelete("mem:\\\\io/out.bin", 0), 0);
  EXPECT_EQ(Taken("mem://io/out.bin"), "(none)");
  EXPECT_EQ(StreamDelete("mem://io/out.bin", 0), kStreamNotFound) << "the RAM disk's answer";
}

TEST_F(MemStreams, TheRamDisksSharingHoldsBetweenStreamsOfTheDefaultFunctions) {
  Put("mem://io/locked.bin", "x");
  int32_t alone = StreamOpen("mem://io/locked.bin", 0, 0, 0, 0x10);
  ASSERT_GT(alone, 0);
  EXPECT_EQ(StreamOpen("mem://io/locked.bin", 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(StreamCreate("mem://io/locked.bin", 0, 0, 0, 0), kStreamCreateFailed);
  EXPECT_EQ(StreamClose(alone), 0);
  int32_t again = StreamOpen("mem://io/locked.bin", 0, 0, 0, 0);
  EXPECT_GT(again, 0);
  EXPECT_EQ(StreamClose(again), 0);
}

TEST_F(MemStreams, ARefusedCreateAnswersTheMappedErrorOfTheRamDisk) {
  Put("mem://io/exists.bin", "x");
  EXPECT_EQ(StreamCreate("mem://io/exists.bin", 0, 0, 0, kCreateNewOnly), kStreamCreateFailed);
  names_.push_back("mem://io/readonly.bin");
  int32_t handle = StreamCreate("mem://io/readonly.bin", 0, 0, 0, kCreateReadOnly);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(StreamClose(handle), 0);
  // The RAM disk leaves ERROR_ACCESS_DENIED. On Windows the driver reads the
  // thread's last error that the library set; on Linux each module keeps its
  // own, so the driver sees none and answers the default code.
  EXPECT_EQ(StreamCreate("mem://io/readonly.bin", 0, 0, 0, 0),
            testing_support::RunningOnWindows() ? kStreamAccessDenied : kStreamCreateFailed);
}

// Several threads meeting mem:// names at once; in a program of its own (as
// CTest runs each case) this is the table's first use, and the library is
// loaded once for them all.
TEST_F(MemStreams, ThreadsThatMeetThePrefixAtOnceAllOpenTheirStreams) {
  constexpr int kThreads = 8;
  Put("mem://io/shared.bin", "shared contents");
  std::latch start(kThreads);
  std::vector<int32_t> read(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      int32_t handle = StreamOpen("mem://io/shared.bin", 0, 0, 0, 0);
      char buffer[32];
      read[static_cast<size_t>(t)] = handle > 0 ? StreamRead(handle, buffer, sizeof buffer) : handle;
      StreamClose(handle);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int32_t n : read) EXPECT_EQ(n, 15);
  EXPECT_NE(StreamDrivers()[0].module.load(), nullptr);
  EXPECT_EQ(StreamDrivers()[0].loadFailed.load(), 0u);
}

#if !defined(_WIN32)
// Files keep the name as the caller gave it: on Linux a backslash is a
// character of a file name, so rewriting it would create one file and open
// another.
TEST(FileNames, APathWithBackslashesAfterAColonIsCreatedOpenedAndDeletedAsGiven) {
  std::string path = testing_support::ScratchDir() + "/a:\\\\b.bin";
  int32_t handle = StreamCreate(path.c_str(), 0, 0, 0, 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(StreamWrite(handle, "x", 1), 0);
  EXPECT_EQ(StreamClose(handle), 0);
  EXPECT_EQ(testing_support::ReadFileBytes(path).size(), 1u);
  handle = StreamOpen(path.c_str(), 0, 0, 0, 0);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(StreamClose(handle), 0);
  EXPECT_EQ(StreamDelete(path.c_str(), 0), 0);
}
#endif

}  // namespace
