// The cache trusts only what this user wrote: an entry is read only from a
// regular file of this user with mode 0600, opened without following a link
// and without waiting; and a cache folder that cannot be used is said once on
// standard error, while URLs are still fetched.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/common/test_servers.h"
#include "tests/common/test_support.h"
#include "tests/internet/fetch_process.h"
#include "tests/internet/internet_library.h"

namespace internet_testing {
namespace {

using testing_support::ReadFileBytes;
using testing_support::ServerKind;
using testing_support::TestServer;

class InternetCacheTrust : public InternetTest {
 protected:
  void SetUp() override {
    InternetTest::SetUp();
    server_ = std::make_unique<TestServer>(ServerKind::kHttp, root_);
    ASSERT_TRUE(server_->Running());
    url_ = server_->Url("data.bin");
    ASSERT_EQ(FetchOnline(url_), data_);
    ASSERT_EQ(CacheFiles().size(), 1u);
    entry_ = cache_ + "/" + CacheFiles()[0];
    whole_ = ReadFileBytes(entry_);
  }

  // FromCache, given at most ten seconds: an open that would wait for ever
  // fails the test instead of holding it up (its thread is left behind).
  std::optional<std::optional<std::vector<uint8_t>>> FromCacheWithin10Seconds() {
    auto promise = std::make_shared<std::promise<std::optional<std::vector<uint8_t>>>>();
    std::future<std::optional<std::vector<uint8_t>>> answer = promise->get_future();
    InternetHandle offline = Offline();
    std::thread([promise, offline, url = url_] { promise->set_value(Fetch(offline, url)); }).detach();
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return answer.get();
  }

  std::unique_ptr<TestServer> server_;
  std::string url_;
  std::string entry_;
  std::vector<uint8_t> whole_;
};

// What stands at the entry's name is not served unless it is a regular file
// of this user alone; the next fetch stores the entry anew.
TEST_F(InternetCacheTrust, OnlyRegularFilesOfThisUserWithMode0600AreServed) {
  const std::string elsewhere = scratch_ + "/planted";
  struct Case {
    const char* what;
    std::function<bool()> plant;  // false when this machine cannot plant it
  };
  const Case cases[] = {
      {"a FIFO", [&] { return mkfifo(entry_.c_str(), 0600) == 0; }},
      {"a link to a whole entry",
       [&] {
         testing_support::WriteFileBytes(elsewhere, whole_);
         return chmod(elsewhere.c_str(), 0600) == 0 && symlink(elsewhere.c_str(), entry_.c_str()) == 0;
       }},
      {"a whole entry others may read",
       [&] {
         testing_support::WriteFileBytes(entry_, whole_);
         return chmod(entry_.c_str(), 0644) == 0;
       }},
      {"a whole entry of another user",
       [&] {
         testing_support::WriteFileBytes(entry_, whole_);
         return chmod(entry_.c_str(), 0600) == 0 && chown(entry_.c_str(), 65534, 65534) == 0;
       }},
      {"a folder", [&] { return mkdir(entry_.c_str(), 0700) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(entry_);
    if (!c.plant()) {
      std::cout << "skipped (" << c.what << "): this user cannot plant it\n";
      continue;
    }
    const auto served = FromCacheWithin10Seconds();
    ASSERT_TRUE(served.has_value()) << "the open waits";
    EXPECT_EQ(*served, std::nullopt);
    std::filesystem::remove(entry_);  // a folder at the name stays until then
    EXPECT_EQ(FetchOnline(url_), data_);
    EXPECT_EQ(FromCache(url_), data_) << "stored anew";
  }
  EXPECT_EQ(ReadFileBytes(elsewhere), whole_) << "a link's target is never written";
}

// Standard error says why the cache is not used, once a process however many
// sessions open, and the URLs are still fetched.
TEST_F(InternetCacheTrust, AFolderThatCannotBeUsedIsSaidOnceOnStandardError) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"shared", [](const std::string& f) { return mkdir(f.c_str(), 0700) == 0 && chmod(f.c_str(), 01777) == 0; },
       "others may use it (mode 1777)"},
      {"another user's",
       [](const std::string& f) { return mkdir(f.c_str(), 0700) == 0 && chown(f.c_str(), 65534, 65534) == 0; },
       "it belongs to user 65534, not to this user"},
      {"a file", [](const std::string& f) { testing_support::WriteFileBytes(f, {1}); return true; },
       "it cannot be opened: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = scratch_ + "/" + c.what;
    if (!c.make(folder)) {
      std::cout << "skipped (" << c.what << "): this user cannot make it\n";
      continue;
    }
    SetSetting("QELINET_CACHE_DIR", folder.c_str());
    const std::string errors = scratch_ + "/errors.txt";
    const pid_t child = StartFetch({url_, server_->Url("image.png"), url_}, errors);
    ASSERT_GT(child, 0);
    EXPECT_EQ(ExitCode(child), 0) << "fetched without the cache";
    const std::vector<uint8_t> text = ReadFileBytes(errors);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "qelinet: the cache folder " + folder + " is not used: " + c.reason +
                  "; URLs are fetched without the cache\n");
  }
}

// The cache off: no folder is made or read, and the open that follows a
// fetch is still served.
TEST_F(InternetCacheTrust, TheCacheTurnedOffReadsAndWritesNoFolder) {
  SetSetting("QELINET_CACHE", "off");
  EXPECT_EQ(FromCache(url_), std::nullopt) << "the stored entry is not read";
  const std::string image = server_->Url("image.png");
  InternetHandle offline = Offline();
  EXPECT_EQ(FetchOnline(image), image_);
  EXPECT_EQ(Fetch(offline, image), image_);
  EXPECT_EQ(FromCache(image), std::nullopt);
  EXPECT_EQ(CacheFiles().size(), 1u) << "data.bin's entry, from before";
  EXPECT_EQ(server_->RequestCount("GET /image.png"), 1u);

  const std::string other = scratch_ + "/never-made";
  SetSetting("QELINET_CACHE_DIR", other.c_str());
  EXPECT_EQ(FetchOnline(image), image_);
  EXPECT_FALSE(std::filesystem::exists(other));
  SetSetting("QELINET_CACHE", "on");
  EXPECT_EQ(FetchOnline(image), image_);
  EXPECT_TRUE(std::filesystem::exists(other)) << "any other value keeps it on";
}

}  // namespace
}  // namespace internet_testing
