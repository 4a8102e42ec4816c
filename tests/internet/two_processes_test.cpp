// Processes filling one entry at once: each writes a file of its own and
// renames it into place only when whole, so one whole entry is left, and no
// temporary file.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/common/test_servers.h"
#include "tests/common/test_support.h"
#include "tests/internet/fetch_process.h"
#include "tests/internet/internet_library.h"

namespace internet_testing {
namespace {

using testing_support::ServerKind;
using testing_support::TestServer;

class InternetTwoProcesses : public InternetTest {};

TEST_F(InternetTwoProcesses, FillingOneEntryAtOnceLeavesOneWholeEntry) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::vector<uint8_t> big = Pattern(2000000, 3);
  Serve("big.bin", big);
  // Sent slowly (16 pieces, 50 ms apart), so the fills overlap.
  const std::string url = server.Url("_test/slow/big.bin");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) children.push_back(StartFetch({url}));
    for (pid_t child : children) {
      ASSERT_GT(child, 0);
      EXPECT_EQ(ExitCode(child), 0);
    }
    EXPECT_EQ(CacheFiles().size(), 1u);
    EXPECT_EQ(FromCache(url), big);
  }
  EXPECT_EQ(server.RequestCount("GET /_test/slow/big.bin"), 8u);
}

// A reader of the entry keeps what it opened while another process replaces it.
TEST_F(InternetTwoProcesses, AReaderKeepsItsEntryWhileItIsReplaced) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("data.bin");
  ASSERT_EQ(FetchOnline(url), data_);
  InternetHandle reader = OpenUrl(Offline(), url);
  ASSERT_TRUE(reader);
  uint8_t first[10];
  uint32_t done = 0;
  ASSERT_TRUE(Layer().read(reader, first, sizeof first, &done));
  const std::vector<uint8_t> changed = Pattern(777, 9);
  Serve("data.bin", changed);
  pid_t child = StartFetch({url});
  ASSERT_GT(child, 0);
  EXPECT_EQ(ExitCode(child), 0);
  EXPECT_EQ(FromCache(url), changed);
  EXPECT_EQ(Layer().setFilePointer(reader, 0, nullptr, kFileBegin, 0), 0u);
  EXPECT_EQ(ReadToEnd(reader), data_);
}

// A fill killed halfway (kill -9) leaves its temporary file behind; the next
// fill of the same entry removes it, and leaves those of living processes.
TEST_F(InternetTwoProcesses, TheNextFillRemovesWhatADeadFillLeft) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  Serve("small.bin", Pattern(3000, 5));
  const std::string url = server.Url("_test/drip/1500/small.bin");  // two seconds a fill
  const pid_t child = StartFetch({url});
  ASSERT_GT(child, 0);
  auto temporaryFiles = [&] {
    std::vector<std::string> parts;
    for (const std::string& name : CacheFiles())
      if (name.find(".part-") != std::string::npos) parts.push_back(name);
    return parts;
  };
  for (int wait = 0; wait < 200 && temporaryFiles().empty(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(kill(child, SIGKILL), 0);
  EXPECT_EQ(ExitCode(child), -1) << "killed";
  const std::vector<std::string> dead = temporaryFiles();
  ASSERT_EQ(dead.size(), 1u) << "the killed fill's file";
  // Another fill of this entry, still running: its file stays.
  const std::string living = dead[0].substr(0, dead[0].find(".part-")) + ".part-" + std::to_string(getppid()) + "-7";
  testing_support::WriteFileBytes(cache_ + "/" + living, {1});

  EXPECT_EQ(FetchOnline(url), Pattern(3000, 5));
  std::vector<std::string> files = CacheFiles();
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(std::count(files.begin(), files.end(), dead[0]), 0) << "removed";
  EXPECT_EQ(std::count(files.begin(), files.end(), living), 1) << "kept";
}

}  // namespace
}  // namespace internet_testing
