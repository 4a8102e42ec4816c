// Sessions and URL handles: what opens, what is refused, and that closing a
// session closes what was opened on it.
#include "tests/common/test_servers.h"
#include "tests/internet/internet_library.h"

namespace internet_testing {
namespace {

using testing_support::ServerKind;
using testing_support::TestServer;

class InternetHandles : public InternetTest {};

TEST_F(InternetHandles, ClosingASessionClosesItsUrls) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  // Fills the cache first, so that the offline session below can open the same URL.
  ASSERT_TRUE(FetchOnline(server.Url("data.bin")));
  // Both sessions are opened directly and not through the fixture, because this test closes them
  // itself.
  InternetHandle offline = Layer().open("QelFile", kInternetOpenTypePreconfig, nullptr, nullptr, kInternetFlagOffline);
  InternetHandle online = Layer().open("QelFile", kInternetOpenTypePreconfig, nullptr, nullptr, 0);
  ASSERT_TRUE(offline && online);
  InternetHandle cached = OpenUrl(offline, server.Url("data.bin"));
  InternetHandle streaming = OpenUrl(online, server.Url("_test/slow/data.bin"));
  ASSERT_TRUE(cached && streaming);

  EXPECT_TRUE(Layer().close(offline));
  EXPECT_TRUE(Layer().close(online));
  uint8_t byte = 0;
  // Starts at 7 so that the check for 0 proves the failing read wrote the count.
  uint32_t done = 7;
  EXPECT_FALSE(Layer().read(cached, &byte, 1, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(Layer().read(streaming, &byte, 1, &done));
  EXPECT_FALSE(Layer().close(cached)) << "closed with its session";
  EXPECT_FALSE(Layer().close(streaming));
  EXPECT_FALSE(Layer().close(offline)) << "closed once already";
  // A closed session must also refuse new URLs, even one that is in the cache.
  EXPECT_EQ(OpenUrl(offline, server.Url("data.bin")), nullptr);
}

TEST_F(InternetHandles, AUrlClosedAloneLeavesItsSessionOpen) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  InternetHandle session = Online();
  InternetHandle first = OpenUrl(session, server.Url("data.bin"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(Layer().close(first));
  InternetHandle second = OpenUrl(session, server.Url("data.bin"));
  ASSERT_TRUE(second);
  EXPECT_EQ(ReadToEnd(second), data_);
  // The first handle is already closed here, so its value was free to return. A fresh value means
  // that a stale copy of the old handle cannot reach the new URL.
  EXPECT_NE(first, second) << "a handle is never used twice";
  EXPECT_TRUE(Layer().close(second));
}

TEST_F(InternetHandles, HandlesThatAreNoneAreRefused) {
  InternetHandle session = Online();
  ASSERT_TRUE(session);
  // A value that no open returned. The layer has to recognise it as unknown without following it
  // as a pointer.
  InternetHandle madeUp = reinterpret_cast<InternetHandle>(uintptr_t{0x12345678});
  uint8_t buffer[16];
  uint32_t done = 0;
  EXPECT_FALSE(Layer().close(nullptr));
  EXPECT_FALSE(Layer().close(madeUp));
  EXPECT_FALSE(Layer().read(madeUp, buffer, sizeof buffer, &done));
  EXPECT_FALSE(Layer().read(session, buffer, sizeof buffer, &done)) << "a session is no URL";
  EXPECT_EQ(Layer().setFilePointer(session, 0, nullptr, kFileBegin, 0), kInvalidSetFilePointer);
  EXPECT_EQ(OpenUrl(madeUp, "http://127.0.0.1:1/"), nullptr);
  EXPECT_EQ(OpenUrl(nullptr, "http://127.0.0.1:1/"), nullptr);
}

TEST_F(InternetHandles, ReadsWithoutTheirArgumentsFail) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  InternetHandle url = OpenUrl(Online(), server.Url("data.bin"));
  ASSERT_TRUE(url);
  uint8_t buffer[16];
  uint32_t done = 0;
  // Each failing call lacks one output argument. Neither may consume data, which the full
  // comparison with data_ afterwards confirms: a lost piece would shorten or shift the bytes.
  EXPECT_FALSE(Layer().read(url, buffer, sizeof buffer, nullptr));
  EXPECT_FALSE(Layer().read(url, nullptr, sizeof buffer, &done));
  // Nothing was lost: the whole resource is still there to read.
  EXPECT_EQ(ReadToEnd(url), data_);
  // And at the end, every further read answers 0 bytes.
  EXPECT_TRUE(Layer().read(url, buffer, sizeof buffer, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(Layer().close(url));
}

// Session hands accepted handles to TearDown for closing, and a refused one is null and needs
// none. The proxy named here is never contacted, since no URL is opened on it.
TEST_F(InternetHandles, SessionsOpenForTheAccessTypesWinInetKnows) {
  EXPECT_TRUE(Session(kInternetOpenTypePreconfig, nullptr, nullptr, 0));
  EXPECT_TRUE(Session(1, nullptr, nullptr, 0));                             // direct
  EXPECT_TRUE(Session(3, "http://127.0.0.1:1", "localhost;127.0.0.1", 0));  // a named proxy
  EXPECT_TRUE(Session(4, nullptr, nullptr, 0));                             // preconfig without autoproxy
  EXPECT_FALSE(Session(3, nullptr, nullptr, 0)) << "a named proxy without its name";
  // An empty proxy name counts as a missing one.
  EXPECT_FALSE(Session(3, "", nullptr, 0));
  EXPECT_FALSE(Session(2, nullptr, nullptr, 0));
  EXPECT_FALSE(Session(99, nullptr, nullptr, 0));
  // Opened directly, because Session passes a fixed agent; the test therefore closes this handle
  // itself.
  InternetHandle noAgent = Layer().open(nullptr, 0, nullptr, nullptr, 0);
  EXPECT_TRUE(noAgent) << "no agent is no error";
  EXPECT_TRUE(Layer().close(noAgent));
}

TEST_F(InternetHandles, OnlyHttpHttpsAndFtpUrlsOpen) {
  // Besides foreign schemes, the list holds text without a scheme, an http URL without a host and
  // an IPv6 address whose bracket is not closed.
  const char* refused[] = {
      "file:///etc/passwd",  "gopher://127.0.0.1/",
      "dict://127.0.0.1/x",  "ldap://127.0.0.1/",
      "telnet://127.0.0.1/", "",
      "not a url",           "http://",
      "127.0.0.1/data.bin",  "mem://image.png",
      "http://[::1/x",
  };
  for (const char* url : refused) {
    SCOPED_TRACE(url);
    EXPECT_EQ(Layer().openUrl(Online(), url, nullptr, 0, 0, 0), nullptr);
    // The offline session must refuse the same URLs.
    EXPECT_EQ(Layer().openUrl(Offline(), url, nullptr, 0, 0, 0), nullptr);
  }
  EXPECT_EQ(Layer().openUrl(Online(), nullptr, nullptr, 0, 0, 0), nullptr);
}

// The cache is chosen by the URL's open flags as well as the session's.
TEST_F(InternetHandles, UrlFlagsChooseTheCache) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("data.bin");
  constexpr uint32_t kFromCache = 0x01000000, kNoCacheWrite = 0x04000000;
  // The cache is still empty, so the flag turns an online session's open into a miss that sends no
  // request.
  EXPECT_EQ(Fetch(Online(), url, kFromCache), std::nullopt);
  // The bytes arrive but no entry is made, which leaves the folder empty for the next check.
  EXPECT_EQ(Fetch(Online(), url, kNoCacheWrite), data_);
  EXPECT_TRUE(CacheFiles().empty());
  ASSERT_TRUE(FetchOnline(url));
  EXPECT_EQ(Fetch(Online(), url, kFromCache), data_);
  // The two requests are the fetch without a cache write and the plain fetch. Both opens with
  // kFromCache stayed off the network.
  EXPECT_EQ(server.RequestCount("GET /data.bin"), 2u);
}

TEST_F(InternetHandles, TheAgentAndExtraHeadersAreSent) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("_test/headers");
  auto sent = [&](const char* headers, uint32_t length) {
    std::optional<std::vector<uint8_t>> body = Fetch(Online(), url, 0, headers, length);
    return body ? std::string(body->begin(), body->end()) : std::string("(failed)");
  };
  const std::string text = sent("X-First: one\r\nX-Second: two\r\n\r\nX-Ignored: three", 31);
  EXPECT_NE(text.find("User-Agent: QelFile\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-First: one\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Second: two\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("X-Ignored"), std::string::npos) << "beyond the length given";
  EXPECT_NE(sent("X-Whole: text", 0xFFFFFFFFu).find("X-Whole: text\n"), std::string::npos) << "-1: up to the NUL";
}

}  // namespace
}  // namespace internet_testing
