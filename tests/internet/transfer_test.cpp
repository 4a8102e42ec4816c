// Transfers: HTTPS with and without a certificate the client trusts, FTP,
// redirects and their bound, stalls, proxies, odd servers, threads.
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/common/test_servers.h"
#include "tests/common/test_support.h"
#include "tests/internet/internet_library.h"

namespace internet_testing {
namespace {

using testing_support::ServerKind;
using testing_support::TestServer;

// Each test runs local HTTP, HTTPS or FTP servers over one document root, asks for URLs through
// the fixture's sessions and compares the bytes with what was served. Stopping a server or reading
// with FromCache tells a cached answer from a fresh one, while CacheFiles and the request counts
// show what was stored and what was sent. Settings made with SetSetting steer the library and have
// to be made before the fetch they are meant for. Escaped lets one URL travel as the query of
// another, which the redirect test needs.
std::string Escaped(const std::string& url) {
  std::string text;
  for (char c : url) {
    if (c == ':' || c == '/' || c == '?') {
      // Room for the percent sign, two hex digits and the closing null, so ':' becomes %3A, '/'
      // becomes %2F and '?' becomes %3F.
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

class InternetTransfer : public InternetTest {};

TEST_F(InternetTransfer, HttpsWithTheTestCaIsReadAndCached) {
  TestServer server(ServerKind::kHttps, root_);
  ASSERT_TRUE(server.Running());
  SetSetting("QELINET_CA_BUNDLE", testing_support::TestCaBundle().c_str());
  const std::string url = server.Url("image.png");
  EXPECT_EQ(FetchOnline(url), image_);
  // With the server gone, the second read can only be answered by the cache.
  server.Stop();
  EXPECT_EQ(FromCache(url), image_);
}

TEST_F(InternetTransfer, HttpsServersTheClientMustNotTrustAreRefused) {
  TestServer otherCa(ServerKind::kHttpsOtherCa, root_);
  TestServer otherHost(ServerKind::kHttpsOtherHost, root_);
  TestServer trusted(ServerKind::kHttps, root_);
  ASSERT_TRUE(otherCa.Running() && otherHost.Running() && trusted.Running());
  // Without the setting, the system's CAs: the test CA is not among them.
  EXPECT_EQ(FetchOnline(trusted.Url("image.png")), std::nullopt);
  // From here on the test CA is trusted, so the certificate for another host is refused for its
  // name alone and not for an unknown CA.
  SetSetting("QELINET_CA_BUNDLE", testing_support::TestCaBundle().c_str());
  EXPECT_EQ(FetchOnline(otherCa.Url("image.png")), std::nullopt) << "a certificate of another CA";
  EXPECT_EQ(FetchOnline(otherHost.Url("image.png")), std::nullopt) << "a certificate for another host";
  // No fetch has succeeded up to this point, so even an empty entry would mean that a refused
  // server left something behind.
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_EQ(otherCa.RequestCount("GET /image.png"), 0u) << "no request goes to a refused server";
  EXPECT_EQ(otherHost.RequestCount("GET /image.png"), 0u);
  // A bundle that cannot be read trusts nothing.
  SetSetting("QELINET_CA_BUNDLE", (scratch_ + "/no-such-bundle.pem").c_str());
  EXPECT_EQ(FetchOnline(trusted.Url("image.png")), std::nullopt);
}

TEST_F(InternetTransfer, FtpIsReadAndServedFromTheCache) {
  TestServer server(ServerKind::kFtp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("image.png");
  EXPECT_EQ(FetchOnline(url), image_);
  EXPECT_EQ(FetchOnline(server.Url("missing.png")), std::nullopt);
  server.Stop();
  EXPECT_EQ(FromCache(url), image_);
  EXPECT_EQ(FromCache(server.Url("missing.png")), std::nullopt);
  // The one entry is the image: neither the failed download nor the offline lookup of the missing
  // file may add one.
  EXPECT_EQ(CacheFiles().size(), 1u);
  EXPECT_EQ(server.RequestCount("RETR /image.png"), 1u);
}

TEST_F(InternetTransfer, RedirectsAreFollowedWithinTheirBound) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  struct Case {
    const char* setting;  // QELINET_MAX_REDIRECTS, null for the default of 5
    int redirects;
    bool followed;
  };
  // The bound itself is still followed and one redirect more is not: 5 against 6 by default, 2
  // against 3 with "2", and "0" refuses the first. With "junk", five redirects still pass, as they
  // do by default.
  const Case cases[] = {
      {nullptr, 1, true}, {nullptr, 5, true}, {nullptr, 6, false}, {nullptr, 40, false},
      {"0", 1, false},    {"2", 2, true},     {"2", 3, false},     {"junk", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.setting ? c.setting : "default") << ", " << c.redirects);
    SetSetting("QELINET_MAX_REDIRECTS", c.setting);
    // Cases share URLs, so each needs an empty cache. The single redirect stored by the first case
    // would otherwise still be found offline in the "0" case, which expects nothing.
    std::filesystem::remove_all(cache_);
    const std::string url = server.Url("_test/redirect/" + std::to_string(c.redirects) + "/data.bin");
    if (c.followed) {
      EXPECT_EQ(FetchOnline(url), data_);
      // Stored under the URL that was asked for.
      EXPECT_EQ(FromCache(url), data_);
    } else {
      EXPECT_EQ(FetchOnline(url), std::nullopt);
      EXPECT_EQ(FromCache(url), std::nullopt);
    }
  }
  EXPECT_EQ(FromCache(server.Url("data.bin")), std::nullopt) << "the redirects' target was not asked for";
}

TEST_F(InternetTransfer, RedirectsLeadToHttpHttpsAndFtpOnly) {
  TestServer http(ServerKind::kHttp, root_);
  TestServer ftp(ServerKind::kFtp, root_);
  ASSERT_TRUE(http.Running() && ftp.Running());
  // The target is escaped so that its own colons, slashes and question marks stay inside the query
  // of the outer URL.
  auto redirectTo = [&](const std::string& target) { return http.Url("_test/redirect-to?" + Escaped(target)); };
  EXPECT_EQ(FetchOnline(redirectTo(ftp.Url("data.bin"))), data_);
  // The file really exists, so a failed fetch of its file: URL is not down to a missing file.
  testing_support::WriteFileBytes(scratch_ + "/local.bin", {1, 2, 3});
  // The dict and gopher targets use the port of the running HTTP server. Something does listen
  // there, so a refused connection cannot be what makes them fail.
  for (const std::string& target :
       {"file://" + scratch_ + "/local.bin", std::string("dict://127.0.0.1:") + std::to_string(http.Port()) + "/x",
        std::string("gopher://127.0.0.1:") + std::to_string(http.Port()) + "/x"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(FetchOnline(redirectTo(target)), std::nullopt);
  }
  EXPECT_EQ(CacheFiles().size(), 1u) << "the redirect to FTP only";
}

// Once on https, a transfer never goes to another scheme, however many hops
// the redirects take; no request reaches the target. An upgrade is followed.
TEST_F(InternetTransfer, HttpsIsNeverRedirectedToAnotherScheme) {
  TestServer https(ServerKind::kHttps, root_);
  TestServer http(ServerKind::kHttp, root_);
  TestServer ftp(ServerKind::kFtp, root_);
  ASSERT_TRUE(https.Running() && http.Running() && ftp.Running());
  SetSetting("QELINET_CA_BUNDLE", testing_support::TestCaBundle().c_str());
  auto redirectTo = [](const TestServer& from, const std::string& target) {
    return from.Url("_test/redirect-to?" + Escaped(target));
  };
  const std::string toHttp = redirectTo(https, http.Url("data.bin"));
  struct Case {
    const char* what;
    std::string url;
  };
  const Case downgrades[] = {
      {"https to http", toHttp},
      {"https to ftp", redirectTo(https, ftp.Url("data.bin"))},
      {"http to https to http", redirectTo(http, toHttp)},
  };
  for (const Case& c : downgrades) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FetchOnline(c.url), std::nullopt);
    const LastResponse last = LastResponseInfo();
    EXPECT_EQ(last.code, 12042u) << "ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR";
    EXPECT_EQ(last.text.rfind("a redirect from https to ", 0), 0u) << last.text;
    EXPECT_EQ(FromCache(c.url), std::nullopt);
  }
  EXPECT_EQ(http.RequestCount("GET /data.bin"), 0u);
  EXPECT_EQ(ftp.RequestCount("RETR /data.bin"), 0u);
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_EQ(FetchOnline(redirectTo(http, https.Url("data.bin"))), data_) << "http to https";
  EXPECT_EQ(FetchOnline(redirectTo(https, https.Url("image.png"))), image_) << "https to https";
}

// The layer itself ends a transfer at the time bound, however the bytes
// trickle: no read waits beyond it.
TEST_F(InternetTransfer, ATrickleEndsAtTheTimeBound) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  Serve("small.bin", Pattern(2000, 3));
  SetSetting("QELPNG_URL_MAX_SECONDS", "2");
  for (const char* path : {"_test/drip/10/small.bin", "_test/hang"}) {  // 200 seconds; never
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FetchOnline(server.Url(path)), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(3)) << "the bound and less than a second";
    EXPECT_EQ(LastResponseInfo().code, 12002u) << LastResponseInfo().text;
  }
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_EQ(FetchOnline(server.Url("_test/drip/4000/small.bin")), Pattern(2000, 3)) << "within the bound";
}

// Past the size bound a transfer ends, announced or not, and nothing of it
// is kept; a resource of exactly the bound is whole.
TEST_F(InternetTransfer, ATransferEndsPastTheSizeBoundAndIsNotKept) {
  TestServer server(ServerKind::kHttp, root_);
  TestServer ftp(ServerKind::kFtp, root_);
  ASSERT_TRUE(server.Running() && ftp.Running());
  SetSetting("QELPNG_URL_MAX_BYTES", "99999");
  for (const std::string& url : {server.Url("data.bin"), server.Url("_test/endless"),
                                 server.Url("_test/length-lie/data.bin"), ftp.Url("data.bin")}) {
    SCOPED_TRACE(url);
    InternetHandle offline = Offline();
    EXPECT_EQ(FetchOnline(url), std::nullopt);
    EXPECT_EQ(LastResponseInfo().text, "the resource is larger than 99999 bytes (QELPNG_URL_MAX_BYTES)");
    EXPECT_EQ(Fetch(offline, url), std::nullopt);
    EXPECT_EQ(FromCache(url), std::nullopt);
  }
  EXPECT_TRUE(CacheFiles().empty());
  SetSetting("QELPNG_URL_MAX_BYTES", "100000");
  EXPECT_EQ(FetchOnline(server.Url("data.bin")), data_);
  EXPECT_EQ(FromCache(server.Url("data.bin")), data_);
}

TEST_F(InternetTransfer, AStallHitsTheTimeout) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  SetSetting("QELINET_STALL_TIMEOUT", "1");
  for (const char* path : {"_test/stall/data.bin", "_test/hang"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FetchOnline(server.Url(path)), std::nullopt);
    // Far below the default of 60 seconds: the setting ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
  // A transfer cut off by the timeout must leave no entry, or a later offline read would serve
  // part of a file as the whole.
  EXPECT_TRUE(CacheFiles().empty());
  // Slow but steady is no stall.
  EXPECT_EQ(FetchOnline(server.Url("_test/slow/data.bin")), data_);
}

TEST_F(InternetTransfer, TheProxyComesFromTheEnvironment) {
  TestServer proxy(ServerKind::kHttp, root_);
  ASSERT_TRUE(proxy.Running());
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  // Names under .invalid are reserved and do not resolve, so this fetch can only succeed if the
  // proxy is asked for it.
  const std::string url = "http://proxied.invalid/data.bin";
  SetSetting("http_proxy", proxyUrl.c_str());
  EXPECT_EQ(FetchOnline(url), data_);
  // A proxy is sent the absolute URL in the request line, so this match shows that the request was
  // made in proxy form.
  EXPECT_EQ(proxy.RequestCount("GET " + url), 1u);
  // no_proxy names the hosts reached directly: that one has no address.
  SetSetting("no_proxy", "proxied.invalid");
  EXPECT_EQ(FetchOnline("http://proxied.invalid/image.png"), std::nullopt);
  // Lifting the exception leaves http_proxy in force, so the next failure comes from the session
  // being direct.
  SetSetting("no_proxy", nullptr);
  // A direct session ignores the environment; a named proxy is used as named.
  InternetHandle direct = Session(1, nullptr, nullptr, 0);
  EXPECT_EQ(OpenUrl(direct, "http://proxied.invalid/image.png"), nullptr);
  // Without the variable, the proxy can only come from the session's own argument. Its bypass list
  // names a different host and so does not apply.
  SetSetting("http_proxy", nullptr);
  EXPECT_EQ(Fetch(Session(3, proxyUrl.c_str(), "elsewhere.invalid", 0), "http://proxied.invalid/image.png"), image_);
  EXPECT_EQ(proxy.RequestCount("GET http://proxied.invalid/image.png"), 1u);
}

TEST_F(InternetTransfer, ThreadsFetchAtOnce) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  constexpr int kThreads = 8;
  std::vector<std::vector<uint8_t>> files;
  for (int i = 0; i < kThreads; ++i) {
    // Length and pattern differ per file, from 30000 bytes for file 0 to 37000 for file 7, so
    // bytes that stray between threads show up.
    files.push_back(Pattern(30000 + 1000 * i, i + 1));
    Serve("file" + std::to_string(i), files.back());
  }
  // Sized before the threads start: each thread then writes its own slot, and no vector grows
  // under another thread.
  std::vector<std::optional<std::vector<uint8_t>>> fetched(kThreads), cached(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it. Everything else is
    // shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      // Each thread its own sessions: handles are used by one thread at a time.
      const std::string url = server.Url("_test/slow/file" + std::to_string(i));
      InternetHandle online = Layer().open("QelFile", kInternetOpenTypePreconfig, nullptr, nullptr, 0);
      InternetHandle offline =
          Layer().open("QelFile", kInternetOpenTypePreconfig, nullptr, nullptr, kInternetFlagOffline);
      // The online fetch has to come first, as it fills the entry that the offline one reads.
      fetched[i] = Fetch(online, url);
      cached[i] = Fetch(offline, url);
      Layer().close(online);
      Layer().close(offline);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(fetched[i], files[i]) << i;
    EXPECT_EQ(cached[i], files[i]) << i;
  }
}

TEST_F(InternetTransfer, AConnectionRefusedFailsTheOpen) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  const std::string url = server.Url("data.bin");
  // The URL keeps the port of a server that no longer listens, so it is well formed but nothing
  // answers there.
  server.Stop();
  EXPECT_EQ(FetchOnline(url), std::nullopt);
  EXPECT_TRUE(CacheFiles().empty());
}

}  // namespace
}  // namespace internet_testing
