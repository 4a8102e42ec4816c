// The test servers as a client on the wire sees them: a plain TCP client
// (on both targets) for HTTP and the FTP greeting, and natively libcurl for
// the certificates of the TLS servers and an FTP transfer.
#include "tests/common/test_servers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/common/test_support.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#if defined(QEL_HAVE_LIBCURL)
#include <curl/curl.h>
#endif

namespace {

using testing_support::ServerKind;
using testing_support::TestServer;

#if defined(_WIN32)
using Socket = SOCKET;
// SOCKET is an unsigned type, so a failed call is recognised by comparing with this value; a test
// for below zero would never hold.
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
// Winsock must be started before the first socket call, and it counts its starts, so each
// WSAStartup here is matched by one WSACleanup when the guard goes out of scope. Guards may
// therefore overlap.
struct SocketLibrary {
  SocketLibrary() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~SocketLibrary() { WSACleanup(); }
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
struct SocketLibrary {
  ~SocketLibrary() {}  // nothing to start on Linux; the destructor keeps the guard from warning as unused
};
#endif

Socket Connect(uint16_t port) {
  Socket s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNoSocket) return kNoSocket;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  // Port and address are stored in network byte order; INADDR_LOOPBACK is a constant in host order
  // and needs htonl just as the port needs htons.
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The caller gets only kNoSocket and could not close this one itself.
    CloseSocket(s);
    return kNoSocket;
  }
  return s;
}

// Sends what is given (if anything) and reads until the server closes or
// `enough` bytes have come.
std::optional<std::string> Exchange(uint16_t port, const std::string& request, size_t enough = SIZE_MAX) {
  // Declared ahead of the socket and alive until the return, so CloseSocket still runs with the
  // library started.
  SocketLibrary library;
  Socket s = Connect(port);
  if (s == kNoSocket) return std::nullopt;
  // An empty request sends nothing, for protocols in which the server speaks first.
  if (!request.empty()) send(s, request.data(), static_cast<int>(request.size()), 0);
  std::string answer;
  char buffer[4096];
  // The limit is a floor, not a cap: one recv may bring up to 4096 bytes, so the answer can be
  // longer than asked for. With the default SIZE_MAX only a close or an error ends the loop, so a
  // server that keeps the connection open needs a limit.
  while (answer.size() < enough) {
    int got = static_cast<int>(recv(s, buffer, sizeof buffer, 0));
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  CloseSocket(s);
  return answer;
}

// Everything after the first blank line. An answer without one gives an empty body; unchecked,
// npos + 4 would wrap round to 3 and the headers would pass for a body.
std::string Body(const std::string& answer) {
  size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// i * 7 alone would repeat every 256 bytes. The term i / 251 shifts the sequence as it goes on:
// byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1. A block that is lost or sent twice thus
// shows up in a comparison.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Each test gets a folder holding data.bin, and file_ keeps the same 40000 bytes to compare the
// answers with.
class TestServers : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::ScratchDir();
    file_ = Pattern(40000);
    testing_support::WriteFileBytes(root_ + "/data.bin", file_);
  }
  std::string root_;
  std::vector<uint8_t> file_;
};

TEST_F(TestServers, HttpServesTheFolderAndLogsEveryRequest) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  std::optional<std::string> answer = Exchange(server.Port(), "GET /data.bin HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(answer);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // "begins with".
  EXPECT_EQ(answer->rfind("HTTP/1.0 200", 0), 0u) << answer->substr(0, 80);
  EXPECT_EQ(Body(*answer), std::string(file_.begin(), file_.end()));
  // A proxy's request, in absolute form, is served from its path.
  answer = Exchange(server.Port(), "GET http://elsewhere.invalid/data.bin HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(Body(*answer).size(), file_.size());
  // The log holds method and target as they were sent, in order of arrival: the absolute form is
  // not cut down to its path.
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /data.bin", "GET http://elsewhere.invalid/data.bin"}));
  EXPECT_EQ(server.Url("data.bin"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/data.bin");
}

TEST_F(TestServers, HttpTestPathsMisbehaveAsTheySay) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  // A bodySize of SIZE_MAX means that the body is not checked.
  struct Case {
    const char* target;
    const char* statusLine;
    size_t bodySize;
  };
  // The truncated answer stops after 20000 of the 40000 bytes of data.bin, while the slow one must
  // still arrive whole. Exchange follows no redirects, so the 302 itself is seen.
  const Case cases[] = {
      {"/missing.bin", "HTTP/1.0 404", SIZE_MAX},
      {"/_test/status/503", "HTTP/1.0 503", SIZE_MAX},
      {"/_test/truncate/data.bin", "HTTP/1.0 200", 20000},
      {"/_test/slow/data.bin", "HTTP/1.0 200", 40000},
      {"/_test/redirect/2/data.bin", "HTTP/1.0 302", SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::optional<std::string> answer = Exchange(server.Port(), std::string("GET ") + c.target + " HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind(c.statusLine, 0), 0u) << answer->substr(0, 80);
    if (c.bodySize != SIZE_MAX) {
      EXPECT_EQ(Body(*answer).size(), c.bodySize);
    }
  }
  // Each hop counts down by one, so 2 leads to 1. The line end in the searched text pins down
  // where the target stops.
  std::optional<std::string> redirect = Exchange(server.Port(), "GET /_test/redirect/2/data.bin HTTP/1.0\r\n\r\n");
  EXPECT_NE(redirect->find("Location: /_test/redirect/1/data.bin\r\n"), std::string::npos);
  // The target stands percent-encoded in the query, %3A for a colon and %2F for a slash, and must
  // come out decoded in the header.
  redirect = Exchange(server.Port(), "GET /_test/redirect-to?ftp%3A%2F%2Fx%2Fy HTTP/1.0\r\n\r\n");
  EXPECT_NE(redirect->find("Location: ftp://x/y\r\n"), std::string::npos);
  std::optional<std::string> garbage = Exchange(server.Port(), "GET /_test/garbage HTTP/1.0\r\n\r\n");
  EXPECT_NE(garbage->rfind("HTTP/", 0), 0u);
  // Endless: a megabyte and more, and it would go on.
  std::optional<std::string> endless = Exchange(server.Port(), "GET /_test/endless HTTP/1.0\r\n\r\n", 1 << 20);
  EXPECT_GE(endless->size(), size_t{1} << 20);
}

TEST_F(TestServers, StopClosesThePortEvenWithAStalledRequestOpen) {
  TestServer server(ServerKind::kHttp, root_);
  ASSERT_TRUE(server.Running());
  // This test calls Connect itself, without Exchange, so it needs a guard of its own that outlives
  // both sockets.
  SocketLibrary library;
  Socket stalled = Connect(server.Port());
  ASSERT_NE(stalled, kNoSocket);
  const std::string request = "GET /_test/hang HTTP/1.0\r\n\r\n";
  send(stalled, request.data(), static_cast<int>(request.size()), 0);
  // Kept from before the stop, since the second Connect has to try the very port that was open.
  uint16_t port = server.Port();
  server.Stop();
  EXPECT_FALSE(server.Running());
  Socket after = Connect(port);
  EXPECT_EQ(after, kNoSocket);
  if (after != kNoSocket) CloseSocket(after);
  CloseSocket(stalled);
}

TEST_F(TestServers, FtpGreets) {
  TestServer server(ServerKind::kFtp, root_);
  ASSERT_TRUE(server.Running());
  // In FTP the server greets first, so nothing is sent. The limit of 4 ends the read as soon as
  // the reply code and its space are there, without waiting for the server to close.
  std::optional<std::string> greeting = Exchange(server.Port(), "", 4);
  ASSERT_TRUE(greeting);
  EXPECT_EQ(greeting->substr(0, 4), "220 ");
  EXPECT_EQ(server.Url("data.bin").rfind("ftp://127.0.0.1:", 0), 0u);
}

#if defined(QEL_HAVE_LIBCURL)

// libcurl as an independent client: the answer's status, or the curl error.
struct CurlResult {
  CURLcode code = CURLE_OK;
  // Stays 0 if no response code came, as when the TLS handshake fails.
  long status = 0;
  std::string body;
};

CurlResult CurlGet(const std::string& url, const std::string& caBundle) {
  CurlResult result;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The star turns proxies off for every host, so one set in the environment cannot take requests
  // meant for the loopback address.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  if (!caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  // curl_easy_setopt is variadic, so the plus is needed to turn the lambda into a plain function
  // pointer. libcurl passes 1 as the size, which makes count the number of bytes; returning
  // another number would abort the transfer.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t count, void* body) {
        static_cast<std::string*>(body)->append(data, count);
        return count;
      });
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);
  return result;
}

TEST_F(TestServers, HttpsWithTheTestCaIsTrustedAndTheOthersAreRefused) {
  TestServer trusted(ServerKind::kHttps, root_);
  TestServer otherCa(ServerKind::kHttpsOtherCa, root_);
  TestServer otherHost(ServerKind::kHttpsOtherHost, root_);
  ASSERT_TRUE(trusted.Running() && otherCa.Running() && otherHost.Running());
  const std::string ca = testing_support::TestCaBundle();

  CurlResult good = CurlGet(trusted.Url("data.bin"), ca);
  EXPECT_EQ(good.code, CURLE_OK) << curl_easy_strerror(good.code);
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(good.body, std::string(file_.begin(), file_.end()));
  // localhost is in the certificate too.
  CurlResult byName = CurlGet("https://localhost:" + std::to_string(trusted.Port()) + "/data.bin", ca);
  EXPECT_EQ(byName.code, CURLE_OK) << curl_easy_strerror(byName.code);

  // libcurl reports an unknown issuer and a host name that does not match by this same code, so
  // the code alone does not tell which check refused.
  EXPECT_EQ(CurlGet(otherCa.Url("data.bin"), ca).code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(CurlGet(otherHost.Url("data.bin"), ca).code, CURLE_PEER_FAILED_VERIFICATION);
  // Without the test CA the trusted server is a stranger as well.
  EXPECT_EQ(CurlGet(trusted.Url("data.bin"), "").code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(TestServers, FtpSendsTheFileAndLogsIt) {
  TestServer server(ServerKind::kFtp, root_);
  ASSERT_TRUE(server.Running());
  CurlResult result = CurlGet(server.Url("data.bin"), "");
  EXPECT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
  EXPECT_EQ(result.body, std::string(file_.begin(), file_.end()));
  EXPECT_EQ(CurlGet(server.Url("missing.bin"), "").code, CURLE_REMOTE_FILE_NOT_FOUND);
  // The failed request for missing.bin must not add to this count.
  EXPECT_EQ(server.RequestCount("RETR /data.bin"), 1u);
}

#endif

}  // namespace
