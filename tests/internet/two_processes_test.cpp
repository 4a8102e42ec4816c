// Processes filling one entry at once: each writes a file of its own and
// renames it into place only when whole, so one whole entry is left, and no
// temporary file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/common/test_servers.h"
#include "tests/internet/internet_library.h"

extern char** environ;

namespace internet_testing {
namespace {

using testing_support::ServerKind;
using testing_support::TestServer;

pid_t StartFetch(const std::string& url) {
  std::string program = QEL_FETCH_PATH;
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

int ExitCode(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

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
    for (int i = 0; i < 4; ++i) children.push_back(StartFetch(url));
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
  pid_t child = StartFetch(url);
  ASSERT_GT(child, 0);
  EXPECT_EQ(ExitCode(child), 0);
  EXPECT_EQ(FromCache(url), changed);
  EXPECT_EQ(Layer().setFilePointer(reader, 0, nullptr, kFileBegin, 0), 0u);
  EXPECT_EQ(ReadToEnd(reader), data_);
}

}  // namespace
}  // namespace internet_testing
