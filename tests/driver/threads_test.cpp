// Several threads using the same loaded driver at once, each with instances of
// its own: the process-wide parts (the stream handle table, the stream driver
// table and its RAM disk, the internet library and its failure flag, the host
// version check, the format registry, the host library's tag library) are
// first used by all of them together, and every image written and read back is
// the one its thread meant. Each case runs in a process of its own, so what it
// uses first is used first there. The ThreadSanitizer build runs these cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/dazevud.h"
#include "host/dodevovn.h"
#include "support/error_codes.h"
#include "tests/common/driver_session.h"
#include "tests/common/test_servers.h"
#include "tests/common/test_support.h"
#include "tests/common/zlib_png_reader.h"

namespace {

using namespace testing_support;

constexpr int kThreads = 8;
constexpr int kRounds = 3;

// Lets every thread go at the same moment, so that their first calls meet.
class StartingLine {
 public:
  explicit StartingLine(int threads) : waiting_(threads) {}
  void arriveAndWait() {
    waiting_.fetch_sub(1);
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

template <typename Work>
void RunTogether(Work work) {
  StartingLine line(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      line.arriveAndWait();
      work(t);
    });
  for (std::thread& thread : threads) thread.join();
}

// Each thread its own kind of image and size, rows of noise and of runs, so
// that the compressor both matches and gives up.
ImageLayout LayoutOf(int thread, int round) {
  ImageLayout layout;
  layout.width = 61 + 37 * thread + round;
  layout.height = 23 + 11 * round + thread;
  switch (thread % 4) {
    case 0: layout.bitsPerSample = 1; break;
    case 1: layout.bitsPerSample = 4; break;
    case 2: layout.bitsPerSample = 8; break;
    case 3: layout.samplesPerPixel = 3; layout.photometric = 2; break;
  }
  if (thread == 5) {
    layout.photometric = 3;
    for (int channel = 0; channel < 3; ++channel)
      for (int i = 0; i < 16; ++i) layout.colourMap.push_back(static_cast<uint16_t>((channel * 80 + i * 5) << 8));
  }
  return layout;
}

std::vector<uint8_t> RowsOf(const ImageLayout& layout, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> rows(static_cast<size_t>(RowBytesOf(layout)) * static_cast<size_t>(layout.height));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = (i / 97) % 2 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(i / 97);
  return rows;
}

struct ThreadOutcome {
  std::string failure;  // empty when everything the thread did came out right
};

void Expect(bool condition, ThreadOutcome& outcome, const std::string& what) {
  if (!condition && outcome.failure.empty()) outcome.failure = what;
}

// What one thread does: asks for the format list as a host's registry does,
// writes images of its own to files and to the RAM disk and reads them back
// through the same driver.
void UseTheDriver(const QelDriverOps& ops, const std::string& folder, int thread, ThreadOutcome& outcome) {
  int16_t formatNumber = 0;
  Expect(ops.GetFormatCount(1, 0, &formatNumber) == 6, outcome, "the format count");
  for (int32_t index = 0; index < 6; ++index) {
    uint8_t name[64] = {};
    int32_t tagList[1 + 2 * 14] = {};
    Expect(ops.GetFormatName(index, sizeof name, 1, name, tagList) == 0 && name[0] != 0 && tagList[0] > 0, outcome,
           "subformat " + std::to_string(index));
  }
  char displayName[128] = {};
  ops.GetName(displayName);
  Expect(std::strstr(displayName, "Portable Network Graphics") != nullptr, outcome, "the display name");

  for (int round = 0; round < kRounds; ++round) {
    const std::string label = "thread " + std::to_string(thread) + " round " + std::to_string(round);
    const std::string name = folder + "/t" + std::to_string(thread) + "-" + std::to_string(round) + ".png";
    const ImageLayout layout = LayoutOf(thread, round);
    const std::vector<uint8_t> rows = RowsOf(layout, static_cast<uint32_t>(thread * 100 + round));
    // Pieces of a prime size, so that rows and buffers split everywhere.
    WriteOutcome written = WriteImage(ops, name, layout, rows, 1009);
    Expect(written.docStatus == 0 && written.pageStatus == 0 && written.tagStatus == 0 && written.writeFailure == 0 &&
               written.closeStatus == 0,
           outcome, label + ": writing");
    if (written.doc) ops.Free(written.doc);

    const ZlibPngImage reference = ReadPngWithZlib(ReadFileBytes(name));
    Expect(reference.error.empty() && reference.rows == rows, outcome, label + ": the file zlib reads " + reference.error);

    const std::string memoryName = "mem://t" + std::to_string(thread) + "-" + std::to_string(round) + ".png";
    WriteOutcome inMemory = WriteImage(ops, memoryName, layout, rows, 4096);
    Expect(inMemory.closeStatus == 0, outcome, label + ": writing to the RAM disk");
    if (inMemory.doc) ops.Free(inMemory.doc);
    std::vector<uint8_t> memoryFile(static_cast<size_t>(std::max(RamDiskGetFile(memoryName.c_str(), nullptr, 0), 0)));
    RamDiskGetFile(memoryName.c_str(), memoryFile.data(), static_cast<uint32_t>(memoryFile.size()));
    Expect(memoryFile == ReadFileBytes(name), outcome, label + ": the RAM disk's file is the disk's");

    for (const std::string& source : {name, memoryName}) {
      OpenedImage opened = OpenForReading(ops, source);
      Expect(opened.docStatus == 0 && opened.pageStatus == 0, outcome, label + ": opening " + source);
      if (opened.page) {
        ReadBack back = ReadAll(ops, opened.doc, opened.page, 777);
        Expect(back.failure == 0 && back.bytes == rows, outcome, label + ": the rows read back from " + source);
        ops.PageClose(opened.page);
      }
      if (opened.doc) {
        ops.DocClose(opened.doc);
        ops.Free(opened.doc);
      }
    }
    RamDiskRemoveFile(memoryName.c_str());
  }
}

TEST(Threads, InstancesOnOneLoadedDriverWriteAndReadTheirOwnImagesAtOnce) {
  HostDriver driver = {};
  ASSERT_EQ(HostDriverLoad("qelpng", &driver), 0);
  std::vector<ThreadOutcome> outcomes(kThreads);
  const std::string folder = ScratchDir();  // made here: the scratch helpers are for one thread
  RunTogether([&](int thread) { UseTheDriver(driver.ops, folder, thread, outcomes[thread]); });
  for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(outcomes[thread].failure, "") << "thread " << thread;
  HostDriverUnload(&driver);
}

// The loader itself from several threads: each takes the driver into use and
// gives it back while the others use it.
TEST(Threads, EachThreadLoadsAndUnloadsTheDriverWhileOthersUseIt) {
  std::vector<ThreadOutcome> outcomes(kThreads);
  const std::string folder = ScratchDir();
  RunTogether([&](int thread) {
    HostDriver driver = {};
    if (HostDriverLoad("qelpng", &driver) != 0) {
      outcomes[thread].failure = "HostDriverLoad";
      return;
    }
    UseTheDriver(driver.ops, folder, thread, outcomes[thread]);
    HostDriverUnload(&driver);
  });
  for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(outcomes[thread].failure, "") << "thread " << thread;
}

// URL streams on many threads at once: every thread's first URL loads the
// internet library while the others load it too. Each thread opens a URL no
// server answers (the name is then tried as a file, which does not exist),
// reads the image as a file:// name, and, natively, from an HTTP server on
// 127.0.0.1 through the cache. Under Wine 8 the server part is left out: its
// internet library cannot position HTTP streams, and ftp: transfers of several
// threads at once time out after 30 s there, while the same transfers pass one
// thread at a time, and at once through the Linux internet layer.
TEST(Threads, UrlStreamsOfSeveralThreadsReadTheirImagesAtOnce) {
  const std::string root = ScratchDir();
  std::filesystem::copy_file(DataPath("kodak/kodim23.png"), root + "/kodim23.png");
  SetEnvironment("QELINET_CACHE_DIR", testing_support::LinuxPath(root + "/cache"));
  std::unique_ptr<testing_support::TestServer> server;
  if (!RunningUnderWine()) {
    server = std::make_unique<testing_support::TestServer>(testing_support::ServerKind::kHttp, root);
    ASSERT_TRUE(server->Running()) << server->Error();
  }

  HostDriver driver = {};
  ASSERT_EQ(HostDriverLoad("qelpng", &driver), 0);
  const QelDriverOps& ops = driver.ops;
  const auto readRows = [&](const std::string& name, ThreadOutcome& outcome) {
    std::vector<uint8_t> rows;
    OpenedImage opened = OpenForReading(ops, name);
    Expect(opened.docStatus == 0 && opened.pageStatus == 0, outcome, "opening " + name);
    if (opened.page) {
      ReadBack back = ReadAll(ops, opened.doc, opened.page, 4099);
      Expect(back.failure == 0, outcome, "reading " + name);
      rows = back.bytes;
      ops.PageClose(opened.page);
    }
    if (opened.doc) {
      ops.DocClose(opened.doc);
      ops.Free(opened.doc);
    }
    return rows;
  };
  ThreadOutcome fromDisk;
  const std::vector<uint8_t> expected = readRows(root + "/kodim23.png", fromDisk);
  ASSERT_EQ(fromDisk.failure, "");
  ASSERT_FALSE(expected.empty());

  std::vector<ThreadOutcome> outcomes(kThreads);
  RunTogether([&](int thread) {
    ThreadOutcome& outcome = outcomes[thread];
    OpenedImage unreachable = OpenForReading(ops, "http://127.0.0.1:1/kodim23.png");
    Expect(unreachable.docStatus == kQelOpenFailed, outcome, "a URL no server answers");
    if (unreachable.doc) ops.Free(unreachable.doc);
    for (int round = 0; round < 2; ++round) {
      Expect(readRows("file://" + root + "/kodim23.png", outcome) == expected, outcome, "the rows of file://");
      if (server) Expect(readRows(server->Url("kodim23.png"), outcome) == expected, outcome, "the rows from the server");
    }
  });
  for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(outcomes[thread].failure, "") << "thread " << thread;
  HostDriverUnload(&driver);
}

// The tag library's sets and tags on many threads, while others switch its
// testing aid (failing allocations) off, which every allocation consults.
TEST(Threads, TagSetsOfDifferentThreadsDoNotMeet) {
  std::vector<ThreadOutcome> outcomes(kThreads);
  RunTogether([&](int thread) {
    ThreadOutcome& outcome = outcomes[thread];
    for (int round = 0; round < 200; ++round) {
      if (thread == 0) TagLibraryFailAllocation(0);
      TagSet set = nullptr;
      if (TagSetCreate(&set) != 0) {
        outcome.failure = "TagSetCreate";
        return;
      }
      for (int32_t number = 256; number < 256 + 40; ++number) {
        Tag tag = TagCreate(number, kTagLong, 0);
        Expect(tag && TagSetAdd(set, tag) == 0 && TagPutValue(tag, number * thread + round) == 0, outcome, "a tag");
      }
      for (int32_t number = 256; number < 256 + 40; ++number) {
        int32_t value = -1;
        Expect(TagGetValue(TagSetFind(set, number), &value) == 0 && value == number * thread + round, outcome,
               "a tag's value");
      }
      TagSetFree(set);
    }
  });
  for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(outcomes[thread].failure, "") << "thread " << thread;
}

}  // namespace
