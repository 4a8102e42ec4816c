// The cache: what is stored, when, where, under which name and with which
// permissions, and what is never stored or served.
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>

#include "tests/common/test_servers.h"
#include "tests/common/test_support.h"
#include "tests/internet/internet_library.h"

namespace internet_testing {
namespace {

using testing_support::ServerKind;
using testing_support::TestServer;

// Keeps the setuid, setgid and sticky bits (07777), so a comparison with 0700 or 0600 also fails
// when one of those is set. A path that stat cannot read gives 0, which matches no mode expected
// in these tests.
mode_t Mode(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Works out an entry's file name independently of the layer. SHA-256 gives 32 bytes and each
// becomes two lowercase digits, so the name has 64 characters; %02x keeps the leading zero of a
// byte such as 0x0a, without which the name would come out too short.
std::string Sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  char hex[3];
  std::string name;
  for (unsigned int i = 0; i < length; ++i) {
    snprintf(hex, sizeof hex, "%02x", digest[i]);
    name += hex;
  }
  return name;
}

class InternetCache : public InternetTest {};

// The server is up and could answer, so its empty request list shows that the offline open gave up
// by itself. The empty folder shows that a miss leaves no placeholder behind.
TEST_F(InternetCache, OfflineOpenOfAnUncachedUrlFailsWithoutTouchingTheNetwork) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  EXPECT_EQ(FromCache(server.Url("data.bin")), std::nullopt);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(InternetCache, ReadToTheEndOnlineIsServedOfflineWithTheServerStopped) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("image.png");
  EXPECT_EQ(FetchOnline(url), image_);
  // With the server stopped, the online open fails even though an entry exists, so it does not
  // fall back to the cache. Bytes that still come from the offline open can therefore only be the
  // stored copy.
  server.Stop();
  EXPECT_EQ(FetchOnline(url), std::nullopt) << "the server is gone";
  EXPECT_EQ(FromCache(url), image_);
  EXPECT_EQ(server.RequestCount("GET /image.png"), 1u);
}

// The driver's way: offline first; when the cache does not serve the URL, a
// fill online, then offline again. A second open finds it offline at once.
TEST_F(InternetCache, AResourceCrossesTheNetworkOnce) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("data.bin");
  // In pass 0 the cache misses and one online fetch fills it. Passes 1 and 2 are answered by the
  // first FromCache, so three opens cost one GET.
  for (int open = 0; open < 3; ++open) {
    SCOPED_TRACE(open);
    std::optional<std::vector<uint8_t>> bytes = FromCache(url);
    if (!bytes) {
      ASSERT_TRUE(FetchOnline(url));
      bytes = FromCache(url);
    }
    EXPECT_EQ(bytes, data_);
  }
  EXPECT_EQ(server.RequestCount("GET /data.bin"), 1u);
}

// Nothing that is not the whole resource is kept: error statuses, answers
// broken off, a body of another length than announced, a part that no one
// asked for, an empty 2xx.
TEST_F(InternetCache, OnlyWholeResourcesAreKept) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  struct Case {
    const char* path;
    bool opens;  // the answer is handed over, though not kept
  };
  const Case cases[] = {
      {"missing.png", false},       // 404 from the folder
      {"_test/status/404", false},  // 404 with a body
      {"_test/status/500", false},
      {"_test/status/304", false},  // a 3xx that is no redirect, to a request without validators
      {"_test/status/206", false},  // a part, to a request for the whole resource
      {"_test/status/204", true},   // 2xx without a body: no resource to keep
      {"_test/status/202", true},
      {"_test/truncate/data.bin", false},  // broken off halfway
      {"_test/truncate/image.png", false},
      {"_test/length-lie/data.bin", false},  // a byte shorter than its Content-Length says
      {"_test/garbage", false},              // not HTTP at all
      {"_test/redirect-to?missing.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = server.Url(c.path);
    InternetHandle offline = Offline();  // as the driver opens it: before the fetch
    const std::optional<std::vector<uint8_t>> bytes = FetchOnline(url);
    EXPECT_EQ(bytes.has_value(), c.opens);
    EXPECT_EQ(Fetch(offline, url), std::nullopt) << "not even for the open that follows the fetch";
    EXPECT_EQ(FromCache(url), std::nullopt);
  }
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(InternetCache, AReadStoppedBeforeTheEndLeavesNothing) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  for (const char* path : {"data.bin", "_test/slow/data.bin", "_test/endless"}) {
    SCOPED_TRACE(path);
    // Opened by hand, since Fetch would read on to the end. One read of 4096 from the 100 000
    // bytes of data.bin leaves 95 904 unread at the close, and that must keep the entry from being
    // stored.
    InternetHandle url = OpenUrl(Online(), server.Url(path));
    ASSERT_TRUE(url);
    std::vector<uint8_t> buffer(4096);
    uint32_t done = 0;
    ASSERT_TRUE(Layer().read(url, buffer.data(), 4096, &done));
    EXPECT_EQ(done, 4096u);
    EXPECT_TRUE(Layer().close(url));
    EXPECT_EQ(FromCache(server.Url(path)), std::nullopt);
  }
  // The endless one after megabytes.
  InternetHandle endless = OpenUrl(Online(), server.Url("_test/endless"));
  ASSERT_TRUE(endless);
  std::vector<uint8_t> buffer(1 << 20);
  // Eight full reads of 1 MiB take 8 MiB, so a large partial download is covered as well as a
  // small one.
  for (int i = 0; i < 8; ++i) {
    uint32_t done = 0;
    ASSERT_TRUE(Layer().read(endless, buffer.data(), 1 << 20, &done));
    ASSERT_EQ(done, 1u << 20);
  }
  EXPECT_TRUE(Layer().close(endless));
  // The message is evaluated only when the expectation fails, which means the list has a first
  // element by then.
  EXPECT_TRUE(CacheFiles().empty()) << CacheFiles().front();
}

TEST_F(InternetCache, AFailedTransferKeepsTheEntryItWouldHaveReplaced) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("data.bin");
  ASSERT_EQ(FetchOnline(url), data_);
  // Taking the file away turns the second fetch of the same URL into a failure while its entry is
  // still in place. The old bytes must survive, so a transfer may not touch the existing entry
  // before it is complete.
  std::filesystem::remove(root_ + "/data.bin");
  EXPECT_EQ(FetchOnline(url), std::nullopt) << "the server answers 404 now";
  EXPECT_EQ(FromCache(url), data_);
}

TEST_F(InternetCache, AWholeTransferReplacesTheEntry) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("data.bin");
  ASSERT_EQ(FetchOnline(url), data_);
  // Both length and seed differ from data_ (5000 bytes against 100 000), so old content or an old
  // tail left behind the new bytes would show. The file count then confirms that the entry was
  // replaced and not added to.
  const std::vector<uint8_t> changed = Pattern(5000, 7);
  Serve("data.bin", changed);
  EXPECT_EQ(FetchOnline(url), changed);
  EXPECT_EQ(FromCache(url), changed);
  EXPECT_EQ(CacheFiles().size(), 1u);
}

TEST_F(InternetCache, FoldersAreTheOwnersAloneWhateverTheUmask) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  // None of the three levels exists yet, so the layer has to create them all, and each one is
  // checked.
  const std::string nested = scratch_ + "/made/for/cache";
  SetSetting("QELINET_CACHE_DIR", nested.c_str());
  cache_ = nested;
  // A umask of 0 removes nothing from the modes asked for, so the modes seen below are the layer's
  // own choice. The umask belongs to the whole process and is put back before the ASSERT, which
  // could leave the test early.
  const mode_t previous = umask(0);
  std::optional<std::vector<uint8_t>> bytes = FetchOnline(server.Url("data.bin"));
  umask(previous);
  ASSERT_EQ(bytes, data_);
  for (const std::string& folder : {scratch_ + "/made", scratch_ + "/made/for", nested})
    EXPECT_EQ(Mode(folder), 0700u) << folder;
  ASSERT_EQ(CacheFiles().size(), 1u);
  EXPECT_EQ(Mode(nested + "/" + CacheFiles()[0]), 0600u);
}

// A folder that others may use, or that belongs to another user, is never
// used and never changed: naming a shared folder (such as /tmp, mode 1777)
// strips nobody's access. URLs are then fetched without the cache.
TEST_F(InternetCache, AFolderThatIsNotThisUsersAloneIsNeitherUsedNorChanged) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  struct Case {
    const char* what;
    mode_t mode;
    bool otherOwner;
  };
  const Case cases[] = {
      {"others may read it", 0755, false},
      {"others may write it", 0733, false},
      {"shared, with the sticky bit", 01777, false},
      {"another user's, private", 0700, true},
      {"another user's, open to all", 0777, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(cache_);
    std::filesystem::create_directories(cache_);
    if (c.otherOwner && chown(cache_.c_str(), 65534, 65534) != 0) {
      std::cout << "skipped: only root can give the folder to another user\n";
      continue;
    }
    ASSERT_EQ(chmod(cache_.c_str(), c.mode), 0);
    const std::string url = server.Url("data.bin");
    InternetHandle offline = Offline();
    EXPECT_EQ(FetchOnline(url), data_);
    EXPECT_EQ(Fetch(offline, url), data_) << "the open that follows the fetch is served without the cache";
    EXPECT_EQ(FromCache(url), std::nullopt);
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_EQ(Mode(cache_), c.mode) << "the folder is left as it is";
  }
}

TEST_F(InternetCache, AFolderOfOneselfAloneIsUsedAsItIs) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  std::filesystem::create_directories(cache_);
  ASSERT_EQ(chmod(cache_.c_str(), 01700), 0);  // sticky, but no one else's
  EXPECT_EQ(FetchOnline(server.Url("data.bin")), data_);
  EXPECT_EQ(FromCache(server.Url("data.bin")), data_);
  EXPECT_EQ(Mode(cache_), 01700u);
}

TEST_F(InternetCache, WithoutAUsableFolderTransfersStillWork) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  // A regular file stands where the folder should be, so no entry can be created under it. The
  // transfer must still deliver its bytes, and the file must keep its three bytes.
  const std::string file = scratch_ + "/a-file";
  testing_support::WriteFileBytes(file, {1, 2, 3});
  SetSetting("QELINET_CACHE_DIR", file.c_str());
  EXPECT_EQ(FetchOnline(server.Url("data.bin")), data_);
  EXPECT_EQ(FromCache(server.Url("data.bin")), std::nullopt);
  EXPECT_EQ(testing_support::ReadFileBytes(file), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(InternetCache, TheDefaultFolderIsTheXdgCacheFolder) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  // The explicit setting would take precedence, so it is unset to let XDG_CACHE_HOME and HOME
  // decide.
  SetSetting("QELINET_CACHE_DIR", nullptr);
  const std::string home = scratch_ + "/home";
  const std::string xdg = scratch_ + "/xdg";
  std::filesystem::create_directories(home);
  SetSetting("HOME", home.c_str());
  struct Case {
    const char* xdg;
    std::string folder;
  };
  const Case cases[] = {
      {xdg.c_str(), xdg + "/qelinet"},
      {"relative/xdg", home + "/.cache/qelinet"},  // the XDG rules ignore a relative folder
      {nullptr, home + "/.cache/qelinet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // The second and third cases lead to the same folder. Removing it makes the layer create it
    // anew, so the mode check is not satisfied by what an earlier case left.
    std::filesystem::remove_all(c.folder);
    SetSetting("XDG_CACHE_HOME", c.xdg);
    ASSERT_EQ(FetchOnline(server.Url("data.bin")), data_);
    // CacheFiles lists cache_, so the fixture has to be pointed at the folder this case expects.
    cache_ = c.folder;
    EXPECT_EQ(CacheFiles().size(), 1u);
    EXPECT_EQ(Mode(c.folder), 0700u);
  }
  // The test created only home, so the .cache level above the layer's folder was made by the layer
  // and must be private too.
  EXPECT_EQ(Mode(home + "/.cache"), 0700u);
}

TEST_F(InternetCache, EntriesAreNamedByTheSha256OfTheirUrl) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("data.bin");
  ASSERT_TRUE(FetchOnline(url));
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{Sha256Hex(url)});
}

// Whatever the URL holds, every file the layer makes is a hashed name right
// in the cache folder, and each URL is served its own bytes.
TEST_F(InternetCache, NoUrlChoosesAPath) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  // At 5000 characters this is far beyond the 255 bytes that common Linux file systems allow for
  // one name, so the URL could not serve as a file name itself.
  const std::string longName(5000, 'a');
  const std::string odd[] = {
      "data.bin?../../../escaped", "data.bin?..%2F..%2Fescaped",     "data.bin?/etc/passwd", "data.bin?..\\..\\escaped",
      "data.bin?name with spaces", "data.bin?\xC3\xA9t\xC3\xA9",     "data.bin?" + longName, "../../data.bin",
      "%2e%2e/%2e%2e/data.bin",    "sub/../data.bin#../../fragment",
  };
  for (const std::string& path : odd) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FetchOnline(server.Url(path)), data_);
    EXPECT_EQ(FromCache(server.Url(path)), data_);
  }
  const std::regex hashName("[0-9a-f]{64}");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_)) {
    const std::string path = entry.path().string();
    // The served folder is skipped here and compared by exact list below, and the cache folder
    // itself is no entry. Whatever else lies under scratch_ must sit directly in cache_, so a file
    // written at scratch_/escaped would fail the parent check.
    if (path.rfind(root_, 0) == 0 || path == root_ || path == cache_) continue;
    EXPECT_EQ(entry.path().parent_path().string(), cache_) << path;
    EXPECT_TRUE(std::regex_match(entry.path().filename().string(), hashName)) << path;
  }
  std::vector<std::string> served;
  for (const auto& entry : std::filesystem::directory_iterator(root_)) served.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(served.begin(), served.end());
  EXPECT_EQ(served, (std::vector<std::string>{"data.bin", "image.png"}));
}

// A matching file name is not enough to serve an entry: the entry also has to belong to the URL
// asked for. Here b's name leads to a complete, undamaged entry of a, and it must count as a miss.
TEST_F(InternetCache, ANameTakenByAnotherUrlsEntryServesNothing) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string a = server.Url("data.bin"), b = server.Url("image.png");
  ASSERT_TRUE(FetchOnline(a));
  ASSERT_TRUE(FetchOnline(b));
  // As if the two URLs' hashes collided: b's name now holds a's entry.
  std::filesystem::copy_file(cache_ + "/" + Sha256Hex(a), cache_ + "/" + Sha256Hex(b),
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(FromCache(b), std::nullopt);
  EXPECT_EQ(FromCache(a), data_);
}

// An entry that is no longer exactly what was stored (cut, lengthened, one
// bit of its body or its digest flipped) is removed, never served; the next
// fetch stores it anew.
TEST_F(InternetCache, ADamagedEntryIsRemovedAndFetchedAgain) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("data.bin");
  ASSERT_TRUE(FetchOnline(url));
  const std::string entry = cache_ + "/" + Sha256Hex(url);
  const std::vector<uint8_t> whole = testing_support::ReadFileBytes(entry);
  ASSERT_GT(whole.size(), data_.size());
  const size_t bodyAt = whole.size() - data_.size();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> longer = whole, shorter = whole, otherMagic = whole, bodyBit = whole, lastBit = whole,
                       digestBit = whole, empty;
  longer.push_back(0);
  shorter.pop_back();
  otherMagic[0] ^= 1;
  bodyBit[bodyAt + 5000] ^= 0x10;
  lastBit.back() ^= 1;
  digestBit[16] ^= 0x80;  // the digest begins after the magic and the length
  const Case cases[] = {
      {"a byte longer", longer},       {"a byte shorter", shorter},
      {"another magic", otherMagic},   {"a bit of the body", bodyBit},
      {"the body's last bit", lastBit}, {"a bit of the digest", digestBit},
      {"empty", empty},                {"the header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::WriteFileBytes(entry, c.bytes);
    ASSERT_EQ(chmod(entry.c_str(), 0600), 0);
    EXPECT_EQ(FromCache(url), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry)) << "removed";
    EXPECT_EQ(FetchOnline(url), data_);
    EXPECT_EQ(FromCache(url), data_) << "stored anew";
    EXPECT_EQ(testing_support::ReadFileBytes(entry).size(), whole.size());
  }
}

}  // namespace
}  // namespace internet_testing
