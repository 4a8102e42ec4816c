// InternetGetLastResponseInfoA: what failed last on the calling thread, for a
// host to show; and no CR or LF of a caller's text reaches a request.
#include <thread>

#include "tests/common/test_servers.h"
#include "tests/common/test_support.h"
#include "tests/internet/internet_library.h"

namespace internet_testing {
namespace {

using testing_support::ServerKind;
using testing_support::TestServer;

class InternetLastResponse : public InternetTest {
 protected:
  void SetUp() override {
    InternetTest::SetUp();
    ASSERT_TRUE(Layer().lastResponse) << "libqelinet.so has no InternetGetLastResponseInfoA";
  }
};

TEST_F(InternetLastResponse, SaysWhatFailedLast) {
  TestServer http(ServerKind::kHttp, root_);
  TestServer ftp(ServerKind::kFtp, root_);
  TestServer otherCa(ServerKind::kHttpsOtherCa, root_);
  TestServer gone(ServerKind::kHttp, root_);
  ASSERT_TRUE(http.Running() && ftp.Running() && otherCa.Running() && gone.Running());
  SetSetting("QELINET_CA_BUNDLE", testing_support::TestCaBundle().c_str());
  const std::string goneUrl = gone.Url("data.bin");
  gone.Stop();
  struct Case {
    std::string url;
    uint32_t code;
    std::string text;  // the text begins with it
  };
  const Case cases[] = {
      {http.Url("missing.png"), 404, "HTTP/1.0 404 File not found"},
      {http.Url("_test/status/500"), 500, "HTTP/1.0 500 "},
      {http.Url("_test/status/206"), 206, "HTTP/1.0 206 Partial Content (a part, to a request for the whole resource)"},
      {http.Url("_test/length-lie/data.bin"), 12152,
       "the body is 100000 bytes long, but its Content-Length says 100001"},
      {ftp.Url("missing.png"), 550, "550 "},
      {goneUrl, 12029, "Failed to connect to 127.0.0.1 port "},
      {otherCa.Url("data.bin"), 12045, "SSL certificate problem"},
      {"http://no-such-host.invalid/x.png", 12007, "Could not resolve host: no-such-host.invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(FetchOnline(c.url), std::nullopt);
    const LastResponse last = LastResponseInfo();
    EXPECT_EQ(last.code, c.code);
    EXPECT_EQ(last.text.rfind(c.text, 0), 0u) << last.text;
    for (char ch : last.text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "printable only";
  }
  // A session opening begins afresh; so does a URL opened online.
  ASSERT_NE(LastResponseInfo().text, "");
  ASSERT_TRUE(Online());
  EXPECT_EQ(LastResponseInfo().text, "");
  EXPECT_EQ(FetchOnline(http.Url("missing.png")), std::nullopt);
  EXPECT_EQ(FetchOnline(http.Url("data.bin")), data_);
  EXPECT_EQ(LastResponseInfo().code, 0u);
  EXPECT_EQ(LastResponseInfo().text, "");
}

TEST_F(InternetLastResponse, IsKeptForEachThread) {
  TestServer http(ServerKind::kHttp, root_);
  ASSERT_TRUE(http.Running());
  EXPECT_EQ(FetchOnline(http.Url("missing.png")), std::nullopt);
  LastResponse other;
  std::thread([&] { other = LastResponseInfo(); }).join();
  EXPECT_EQ(other.code, 0u);
  EXPECT_EQ(LastResponseInfo().code, 404u);
}

TEST_F(InternetLastResponse, ABufferTooSmallIsToldTheSizeItNeeds) {
  TestServer http(ServerKind::kHttp, root_);
  ASSERT_TRUE(http.Running());
  EXPECT_EQ(FetchOnline(http.Url("missing.png")), std::nullopt);
  const std::string text = LastResponseInfo().text;
  uint32_t code = 0;
  char buffer[8];
  uint32_t length = sizeof buffer;
  EXPECT_FALSE(Layer().lastResponse(&code, buffer, &length));
  EXPECT_EQ(length, text.size() + 1);
  EXPECT_FALSE(Layer().lastResponse(&code, nullptr, &length));
  std::vector<char> fits(text.size() + 1);
  length = static_cast<uint32_t>(fits.size());
  EXPECT_TRUE(Layer().lastResponse(&code, fits.data(), &length));
  EXPECT_EQ(length, text.size());
  EXPECT_EQ(std::string(fits.data()), text);
  EXPECT_FALSE(Layer().lastResponse(nullptr, fits.data(), &length));
  EXPECT_FALSE(Layer().lastResponse(&code, fits.data(), nullptr));
}

// A CR or LF of the agent name or of a header value would start a header
// line of its own in the request: such an agent or header is refused, and
// nothing reaches the server.
TEST_F(InternetLastResponse, ACrOrLfInTheAgentOrAHeaderValueIsRefused) {
  TestServer http(ServerKind::kHttp, root_);
  ASSERT_TRUE(http.Running());
  for (const char* agent : {"QelFile\r\nX-Injected: 1", "QelFile\nX-Injected: 1", "QelFile\r"}) {
    SCOPED_TRACE(agent);
    EXPECT_EQ(Layer().open(agent, kInternetOpenTypePreconfig, nullptr, nullptr, 0), nullptr);
  }
  const std::string url = http.Url("_test/headers");
  for (const char* headers : {"X-A: one\nX-Injected: 1", "X-A: one\rX-Injected: 1", "X-A: one\r\n continued",
                              "X-A: one\r\n\tcontinued", "X-A: one\r", "\nX-A: one"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(headers)));
    EXPECT_EQ(Fetch(Online(), url, 0, headers, 0xFFFFFFFFu), std::nullopt);
    EXPECT_EQ(Fetch(Offline(), url, 0, headers, 0xFFFFFFFFu), std::nullopt);
  }
  EXPECT_TRUE(http.Requests().empty());
  const std::optional<std::vector<uint8_t>> sent = Fetch(Online(), url, 0, "X-A: one\r\nX-B: two\r\n", 0xFFFFFFFFu);
  ASSERT_TRUE(sent);
  const std::string text(sent->begin(), sent->end());
  EXPECT_NE(text.find("X-A: one\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-B: two\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace internet_testing
