// Freshness, as an HTTP cache keeps it: an entry is served offline while the
// response's own freshness (Cache-Control max-age, no-cache, Expires, less
// its Age) or the default of QELINET_DEFAULT_MAX_AGE lasts; past it, the
// offline open does not serve it, and the online open that follows asks the
// server with the entry's validators: a 304 keeps the entry, a new body
// replaces it. no-store is never stored. The test server's validated path
// sends a strong ETag and the fields its query names, and answers 304 to it.
#include <ctime>
#include <filesystem>

#include "tests/common/test_servers.h"
#include "tests/common/test_support.h"
#include "tests/internet/internet_library.h"

namespace internet_testing {
namespace {

using testing_support::ServerKind;
using testing_support::TestServer;

std::string HttpDate(time_t when) {
  char text[64];
  tm parts;
  gmtime_r(&when, &parts);
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

std::string QueryEscaped(const std::string& text) {
  std::string escaped;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.') {
      escaped += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      escaped += hex;
    }
  }
  return escaped;
}

class InternetFreshness : public InternetTest {
 protected:
  void SetUp() override {
    InternetTest::SetUp();
    server_ = std::make_unique<TestServer>(ServerKind::kHttp, root_);
    ASSERT_TRUE(server_->Running());
  }

  // The validated path of data.bin with these fields ("cache-control=...&...").
  std::string Path(const std::string& fields) const { return "/_test/validated/data.bin?" + fields; }
  size_t Fetches(const std::string& path) const { return server_->RequestCount("GET " + path); }
  size_t NotModified(const std::string& path) const { return server_->RequestCount("304 " + path); }

  std::unique_ptr<TestServer> server_;
};

struct Lifetime {
  const char* what;
  std::string fields;
};

TEST_F(InternetFreshness, AnEntryPastItsFreshnessIsAskedForAgainAndA304KeepsIt) {
  const Lifetime cases[] = {
      {"max-age=0", "cache-control=max-age%3D0"},
      {"no-cache", "cache-control=no-cache"},
      {"no-cache beside a long max-age", "cache-control=max-age%3D3600%2C%20no-cache"},
      {"an age beyond max-age", "cache-control=max-age%3D100&age=200"},
      {"Expires in the past", "expires=" + QueryEscaped(HttpDate(std::time(nullptr) - 3600))},
      {"an Expires that is no date", "expires=0"},
      {"a max-age that is no number", "cache-control=max-age%3Dsoon"},
  };
  for (const Lifetime& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path(c.fields);
    const std::string url = server_->Url(path.substr(1));
    EXPECT_EQ(OpenAsTheDriverDoes(url), data_);
    EXPECT_EQ(Fetches(path), 1u);
    EXPECT_EQ(FromCache(url), std::nullopt) << "stale at once: not served offline";
    for (size_t open = 1; open <= 2; ++open) {
      EXPECT_EQ(OpenAsTheDriverDoes(url), data_);
      EXPECT_EQ(Fetches(path), 1 + open);
      EXPECT_EQ(NotModified(path), open) << "asked with the ETag, confirmed by a 304";
    }
  }
  EXPECT_EQ(CacheFiles().size(), std::size(cases)) << "every entry kept, and no temporary file";
}

TEST_F(InternetFreshness, AFreshEntryIsServedWithoutAskingTheServer) {
  const Lifetime cases[] = {
      {"max-age", "cache-control=max-age%3D3600"},
      {"max-age, quoted", "cache-control=max-age%3D%223600%22"},
      {"max-age before Expires in the past", "cache-control=max-age%3D3600&expires=0"},
      {"Expires in an hour", "expires=" + QueryEscaped(HttpDate(std::time(nullptr) + 3600))},
      {"private, must-revalidate", "cache-control=private%2C%20must-revalidate%2C%20max-age%3D600"},
      {"no freshness stated: the default of an hour", "stated=nothing"},
  };
  for (const Lifetime& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path(c.fields);
    const std::string url = server_->Url(path.substr(1));
    EXPECT_EQ(OpenAsTheDriverDoes(url), data_);
    EXPECT_EQ(OpenAsTheDriverDoes(url), data_);
    EXPECT_EQ(FromCache(url), data_);
    EXPECT_EQ(Fetches(path), 1u);
  }
}

TEST_F(InternetFreshness, ANewBodyReplacesTheEntryItRevalidated) {
  const std::string path = Path("cache-control=max-age%3D0");
  const std::string url = server_->Url(path.substr(1));
  EXPECT_EQ(OpenAsTheDriverDoes(url), data_);
  const std::vector<uint8_t> changed = Pattern(4321, 11);
  Serve("data.bin", changed);
  EXPECT_EQ(OpenAsTheDriverDoes(url), changed);
  EXPECT_EQ(NotModified(path), 0u) << "another ETag: a whole answer";
  EXPECT_EQ(OpenAsTheDriverDoes(url), changed);
  EXPECT_EQ(NotModified(path), 1u);
  EXPECT_EQ(CacheFiles().size(), 1u);
}

TEST_F(InternetFreshness, NoStoreIsServedToTheOpenThatFetchedItAndNeverStored) {
  const std::string path = Path("cache-control=no-store");
  const std::string url = server_->Url(path.substr(1));
  for (size_t open = 1; open <= 2; ++open) {
    EXPECT_EQ(OpenAsTheDriverDoes(url), data_);
    EXPECT_EQ(Fetches(path), open) << "fetched whole each time";
  }
  EXPECT_EQ(NotModified(path), 0u);
  EXPECT_EQ(FromCache(url), std::nullopt);
  // Two opens of the URL at once, one fetch: both are served.
  InternetHandle first = Offline(), second = Offline();
  EXPECT_EQ(FetchOnline(url), data_);
  EXPECT_EQ(Fetch(first, url), data_);
  EXPECT_EQ(Fetch(second, url), data_);
  EXPECT_EQ(Fetch(first, url), data_) << "and again, as a reopen asks";
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(InternetFreshness, TheDefaultFreshnessIsASetting) {
  struct Case {
    const char* setting;
    bool revalidated;
  };
  const Case cases[] = {{"0", true}, {"3600", false}, {"junk", false}, {"-5", false}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    SetSetting("QELINET_DEFAULT_MAX_AGE", c.setting);
    const std::string path = Path("round=" + std::to_string(round++));  // no freshness of its own
    const std::string url = server_->Url(path.substr(1));
    EXPECT_EQ(OpenAsTheDriverDoes(url), data_);
    EXPECT_EQ(OpenAsTheDriverDoes(url), data_);
    EXPECT_EQ(NotModified(path), c.revalidated ? 1u : 0u);
    EXPECT_EQ(Fetches(path), c.revalidated ? 2u : 1u);
  }
  // The setting applies when an entry is used, not when it was stored.
  const std::string path = Path("round=stored-fresh");
  const std::string url = server_->Url(path.substr(1));
  SetSetting("QELINET_DEFAULT_MAX_AGE", nullptr);
  EXPECT_EQ(OpenAsTheDriverDoes(url), data_);
  SetSetting("QELINET_DEFAULT_MAX_AGE", "0");
  EXPECT_EQ(FromCache(url), std::nullopt);
}

}  // namespace
}  // namespace internet_testing
