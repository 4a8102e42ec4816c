// PNG images from HTTP, HTTPS and FTP servers on 127.0.0.1, read through the
// operations table as a host reads them, give the same rows as the same files
// read from disk. The driver loads the real internet library: the system's
// WinINet on win32 (here Wine's), the project's internet layer on Linux.
//
// Wine 8's WinINet cannot do everything the streams ask of it; the cases that
// need more skip themselves there and say why:
// - InternetSetFilePointer is not implemented (it answers
//   INVALID_SET_FILE_POINTER at once), so http: and https: streams cannot be
//   sought, and the PNG reader seeks (ftp: streams are sought by reading, so
//   they are read in full);
// - INTERNET_FLAG_OFFLINE is ignored: an offline open goes to the network, so
//   nothing is ever served from the cache once the server is gone;
// - a certificate is matched only against DNS names, never against an IP
//   address in the subject alternative name, so HTTPS goes to "localhost";
// - a redirect from https to http is followed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/low_memory.h"
#include "support/error_codes.h"
#include "support/tag_numbers.h"
#include "tests/common/driver_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/planted_file.h"
#include "tests/common/test_servers.h"
#include "tests/common/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#include <wincrypt.h>
#endif

namespace {

using testing_support::DataPath;
using testing_support::ReadAll;
using testing_support::PlantedFile;
using testing_support::ReadFileBytes;
using testing_support::RunningOnWindows;
using testing_support::RunningUnderWine;
using testing_support::ScratchDir;
using testing_support::ServerKind;
using testing_support::TestServer;

constexpr const char* kNoSetFilePointerUnderWine =
    "Wine's WinINet does not implement InternetSetFilePointer (it answers INVALID_SET_FILE_POINTER at once), "
    "and reading a PNG image seeks";
constexpr const char* kNoOfflineUnderWine =
    "Wine's WinINet ignores INTERNET_FLAG_OFFLINE: an offline open goes to the network and never serves the cache";
constexpr const char* kHttpsToHttpUnderWine =
    "Wine's WinINet follows a redirect from https to http, which WinINet on Windows refuses by default";
constexpr const char* kLayerOnly = "the internet layer's cache folder and settings are Linux's; WinINet keeps its own";

// The files each server serves: small PngSuite images of several kinds and a
// photograph larger than any piece a stream reads at once.
const char* const kImages[] = {"basn0g01.png", "basn2c08.png", "basn3p04.png", "basn6a08.png", "kodim23.png"};

std::string ImagePath(const std::string& name) {
  return DataPath((name.rfind("kodim", 0) == 0 ? "kodak/" : "pngsuite/") + name);
}

using testing_support::SetEnvironment;
using BaseUrl = platform::LowMemoryText;  // tag 2324 carries its address

#if defined(_WIN32)
// WinINet trusts what the system's root store holds. Under Wine the store of
// the test's own prefix takes the test CA; on Windows that would ask the user.
bool TrustTestCa() {
  const std::vector<uint8_t> pem = ReadFileBytes(testing_support::ProgramPath(testing_support::TestCaBundle()));
  DWORD size = 0;
  if (pem.empty() || !CryptStringToBinaryA(reinterpret_cast<const char*>(pem.data()), static_cast<DWORD>(pem.size()),
                                           CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
    return false;
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(reinterpret_cast<const char*>(pem.data()), static_cast<DWORD>(pem.size()),
                            CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
    return false;
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
  if (!root) return false;
  const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  return added != 0;
}
#endif

class UrlServers : public testing_support::LoadedDriver {
 protected:
  void SetUp() override {
    LoadedDriver::SetUp();
    root_ = ScratchDir();
    std::filesystem::create_directories(root_ + "/images");
    for (const char* name : kImages) std::filesystem::copy_file(ImagePath(name), root_ + "/images/" + name);
    // The internet layer's cache, a folder of this test's own.
    SetEnvironment("QELINET_CACHE_DIR", testing_support::LinuxPath(root_ + "/cache"));
  }

  // Starts the server of kind; false (with the test skipped or failed) when
  // this platform cannot take part.
  bool Start(ServerKind kind) {
    server_ = std::make_unique<TestServer>(kind, root_);
    if (!server_->Running()) return false;
    if (kind == ServerKind::kHttps || kind == ServerKind::kHttpsOtherCa || kind == ServerKind::kHttpsOtherHost) {
      SetEnvironment("QELINET_CA_BUNDLE", testing_support::TestCaBundle());
#if defined(_WIN32)
      if (!RunningUnderWine()) {
        ADD_FAILURE() << "on Windows the test CA would have to be trusted by the user's root store";
        return false;
      }
      if (!TrustTestCa()) {
        ADD_FAILURE() << "the test CA cannot be put into the Wine prefix's root store";
        return false;
      }
#endif
    }
    return true;
  }

  // The server's URL for path; under Wine, HTTPS goes to localhost, the DNS
  // name of the certificate.
  std::string Url(const std::string& path) const {
    std::string url = server_->Url(path);
    const std::string ip = "127.0.0.1";
    if (RunningUnderWine() && url.rfind("https:", 0) == 0) url.replace(url.find(ip), ip.size(), "localhost");
    return url;
  }

  struct Rows {
    int32_t docStatus = 0, pageStatus = 0, readFailure = 0;
    std::vector<uint8_t> bytes;
  };

  // The image's rows as a host reads them, in pieces of 1000 bytes; base is
  // tag 2324 (0 for none).
  Rows ReadRows(const std::string& name, int32_t base = 0) {
    Rows rows;
    PngDocument* doc = testing_support::NewInstance(ops(), name, 0);
    if (base) testing_support::PutLong(ops().DocTags(doc), kTagStreamArgBase, base);
    rows.docStatus = ops().DocOpen(doc);
    PngPage* page = nullptr;
    if (rows.docStatus == 0) rows.pageStatus = ops().PageOpen(doc, &page, 1, 0);
    if (page) {
      testing_support::ReadBack back = ReadAll(ops(), doc, page, 1000);
      rows.readFailure = back.failure;
      rows.bytes = std::move(back.bytes);
    }
    ops().Free(doc);
    return rows;
  }

  void ExpectRowsOfTheFile(const std::string& name, const Rows& rows) {
    const Rows fromDisk = ReadRows(ImagePath(name));
    ASSERT_EQ(fromDisk.docStatus, 0);
    ASSERT_FALSE(fromDisk.bytes.empty());
    EXPECT_EQ(rows.docStatus, 0);
    EXPECT_EQ(rows.pageStatus, 0);
    EXPECT_EQ(rows.readFailure, 0);
    EXPECT_TRUE(rows.bytes == fromDisk.bytes)
        << rows.bytes.size() << " bytes of rows, from disk " << fromDisk.bytes.size();
  }

  // The resource's bytes through the instance's own stream functions, read
  // from the start to the end without a seek.
  std::vector<uint8_t> ReadSequentially(const std::string& url, int32_t* openStatus) {
    PngDocument* doc = nullptr;
    ops().New(&doc);
    IOFns fns = {};
    ops().GetIOFns(doc, &fns);
    std::vector<uint8_t> bytes;
    *openStatus = fns.open(url.c_str(), 0, 0, 0, 0);
    if (*openStatus > 0) {
      uint8_t buffer[5000];
      int32_t got;
      while ((got = fns.read(*openStatus, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
      EXPECT_EQ(got, 0) << "the end of the resource";
      fns.close(*openStatus);
    }
    ops().Free(doc);
    return bytes;
  }

  std::string root_;
  std::unique_ptr<TestServer> server_;
};

struct Served {
  ServerKind kind;
  const char* scheme;
};

std::string SchemeName(const ::testing::TestParamInfo<Served>& info) { return info.param.scheme; }

class UrlEndToEnd : public UrlServers, public ::testing::WithParamInterface<Served> {};

TEST_P(UrlEndToEnd, ReadsTheSameRowsAsFromDisk) {
  if (RunningUnderWine() && GetParam().kind != ServerKind::kFtp) GTEST_SKIP() << kNoSetFilePointerUnderWine;
  ASSERT_TRUE(Start(GetParam().kind));
  for (const char* name : kImages) {
    SCOPED_TRACE(name);
    ExpectRowsOfTheFile(name, ReadRows(Url(std::string("images/") + name)));
  }
}

TEST_P(UrlEndToEnd, ReadsTheSameBytesAsTheFileFromStartToEnd) {
  ASSERT_TRUE(Start(GetParam().kind));
  for (const char* name : kImages) {
    SCOPED_TRACE(name);
    int32_t status = 0;
    std::vector<uint8_t> bytes = ReadSequentially(Url(std::string("images/") + name), &status);
    EXPECT_GT(status, 0);
    EXPECT_TRUE(bytes == ReadFileBytes(ImagePath(name))) << bytes.size() << " bytes";
  }
}

TEST_P(UrlEndToEnd, ARelativeNameIsReadAgainstTheBaseUrlOfTag2324) {
  if (RunningUnderWine() && GetParam().kind != ServerKind::kFtp) GTEST_SKIP() << kNoSetFilePointerUnderWine;
  ASSERT_TRUE(Start(GetParam().kind));
  BaseUrl base(Url("images/index.html"));
  ExpectRowsOfTheFile("basn3p04.png", ReadRows("basn3p04.png", base.address()));
}

INSTANTIATE_TEST_SUITE_P(Servers, UrlEndToEnd,
                         ::testing::Values(Served{ServerKind::kHttp, "http"}, Served{ServerKind::kHttps, "https"},
                                           Served{ServerKind::kFtp, "ftp"}),
                         SchemeName);

class UrlFailures : public UrlServers {};

TEST_F(UrlFailures, ACertificateTheClientMustNotTrustIsRefused) {
  for (ServerKind kind : {ServerKind::kHttpsOtherCa, ServerKind::kHttpsOtherHost}) {
    ASSERT_TRUE(Start(kind));
    const std::string url = Url("images/basn2c08.png");
    SCOPED_TRACE(url);
    EXPECT_EQ(ReadRows(url).docStatus, kQelOpenFailed);
    EXPECT_EQ(server_->RequestCount("GET /images/basn2c08.png"), 0u) << "no request goes over a refused connection";
  }
}

TEST_F(UrlFailures, AServerThatCannotBeReachedFailsTheOpen) {
  ASSERT_TRUE(Start(ServerKind::kHttp));
  const std::string url = Url("images/basn2c08.png");
  server_->Stop();
  EXPECT_EQ(ReadRows(url).docStatus, kQelOpenFailed);
}

TEST_F(UrlFailures, AMissingResourceIsNoImage) {
  ASSERT_TRUE(Start(ServerKind::kHttp));
  const std::string url = Url("_test/status/404");
  const int32_t status = ReadRows(url).docStatus;
  if (!RunningOnWindows()) {
    EXPECT_EQ(status, kQelOpenFailed) << "the internet layer opens 2xx answers only";
    return;
  }
  // WinINet opens a URL whatever its status: the stream reads the server's
  // error page. Under Wine the document then fails at once on the seek of the
  // signature check; on Windows the page is no PNG, unless the cache refuses it.
  int32_t opened = 0;
  const std::vector<uint8_t> page = ReadSequentially(url, &opened);
  if (RunningUnderWine()) {
    EXPECT_EQ(status, kQelSeekMissed);
    EXPECT_GT(opened, 0);
    EXPECT_FALSE(page.empty());
  } else {
    EXPECT_TRUE(status == kQelNotPng || status == kQelOpenFailed) << status;
  }
}

TEST_F(UrlFailures, AResourceWithoutEndIsCutAtTheSizeBound) {
  if (RunningUnderWine()) GTEST_SKIP() << kNoOfflineUnderWine << ", so the resource is never read to fill the cache";
  ASSERT_TRUE(Start(ServerKind::kHttp));
  SetEnvironment("QELPNG_URL_MAX_BYTES", "300000");
  EXPECT_EQ(ReadRows(Url("_test/endless")).docStatus, kQelOpenFailed);
  SetEnvironment("QELPNG_URL_MAX_BYTES", "");
}

TEST_F(UrlFailures, AnFtpResourceOverTheSizeBoundCannotBeMeasured) {
  ASSERT_TRUE(Start(ServerKind::kFtp));
  const std::string url = Url("images/kodim23.png");
  ExpectRowsOfTheFile("kodim23.png", ReadRows(url));
  // Served now without a fetch, the stream opens; the document's seek to the
  // end is cut at the bound, which leaves it without a size, so the document
  // does not open.
  SetEnvironment("QELPNG_URL_MAX_BYTES", "100000");
  const Rows rows = ReadRows(url);
  SetEnvironment("QELPNG_URL_MAX_BYTES", "");
  EXPECT_EQ(rows.docStatus, kQelSeekMissed);
}

TEST_F(UrlFailures, AnImageOnceReadIsServedFromTheCacheWithTheServerGone) {
  if (RunningUnderWine()) GTEST_SKIP() << kNoOfflineUnderWine;
  ASSERT_TRUE(Start(ServerKind::kHttp));
  const std::string url = Url("images/kodim23.png");
  ExpectRowsOfTheFile("kodim23.png", ReadRows(url));
  EXPECT_EQ(server_->RequestCount("GET /images/kodim23.png"), 1u) << "the network is crossed once";
  server_->Stop();
  ExpectRowsOfTheFile("kodim23.png", ReadRows(url));
}

TEST_F(UrlFailures, AnAnswerBrokenOffHalfwayLeavesNothingToServe) {
  if (RunningUnderWine()) GTEST_SKIP() << kNoOfflineUnderWine;
  ASSERT_TRUE(Start(ServerKind::kHttp));
  const std::string url = Url("_test/truncate/images/kodim23.png");
  EXPECT_EQ(ReadRows(url).docStatus, kQelOpenFailed);
  server_->Stop();
  EXPECT_EQ(ReadRows(url).docStatus, kQelOpenFailed);
}

// A URL is never read from a local file it did not name: a URL that cannot
// be opened, or a base that makes no URL of the name, fails the open with
// -4515, while an image of the name the URL could be read as lies in the
// working folder.
TEST_F(UrlFailures, AUrlThatCannotBeOpenedNeverReadsALocalFile) {
  ASSERT_TRUE(Start(ServerKind::kHttp));
  const std::string url = Url("images/basn2c08.png");
  server_->Stop();
  const std::vector<uint8_t> image = ReadFileBytes(ImagePath("basn2c08.png"));
  PlantedFile asPath(url.substr(0, 5) + url.substr(6), image);  // "http:/127.0.0.1:PORT/images/basn2c08.png"
  PlantedFile plain("planted.png", image);
  PlantedFile underBase("images/planted.png", image);
  if (!asPath.Planted()) std::cout << "no file can bear the URL's name here; the open is still refused\n";
  ASSERT_TRUE(plain.Planted() && underBase.Planted());
  BaseUrl noScheme("images/");
  BaseUrl tooLong("http://127.0.0.1:1/" + std::string(1010, 'd') + "/");
  EXPECT_EQ(ReadRows(url).docStatus, kQelOpenFailed) << "the server is gone";
  EXPECT_EQ(ReadRows("planted.png", noScheme.address()).docStatus, kQelOpenFailed) << "a base without a scheme";
  EXPECT_EQ(ReadRows("planted.png", tooLong.address()).docStatus, kQelOpenFailed) << "a combination too long";
  EXPECT_EQ(ReadRows("planted.png").docStatus, 0) << "a plain path without a base is a file";
}

TEST_F(UrlFailures, HttpsIsNeverRedirectedToHttp) {
  if (RunningUnderWine()) GTEST_SKIP() << kHttpsToHttpUnderWine;
  auto http = std::make_unique<TestServer>(ServerKind::kHttp, root_);
  ASSERT_TRUE(http->Running());
  ASSERT_TRUE(Start(ServerKind::kHttps));
  std::string target;
  for (char c : http->Url("images/basn2c08.png")) {
    char hex[4];
    snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    target += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string(hex);
  }
  int32_t opened = 0;
  const std::vector<uint8_t> bytes = ReadSequentially(Url("_test/redirect-to?" + target), &opened);
  EXPECT_EQ(opened, kQelOpenFailed);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(http->RequestCount("GET /images/basn2c08.png"), 0u);
  const std::vector<uint8_t> followed = ReadSequentially(Url("_test/redirect/1/images/basn2c08.png"), &opened);
  EXPECT_GT(opened, 0) << "https to https";
  EXPECT_TRUE(followed == ReadFileBytes(ImagePath("basn2c08.png")));
}

// A trickle of 10 bytes a second against a bound of 2 seconds: the open ends
// within the bound and a second, not after the 200 seconds the image takes.
TEST_F(UrlFailures, ATrickleEndsTheOpenAtTheTimeBound) {
  if (RunningUnderWine()) GTEST_SKIP() << kNoOfflineUnderWine << ", so the resource is never read to fill the cache";
  ASSERT_TRUE(Start(ServerKind::kHttp));
  SetEnvironment("QELPNG_URL_MAX_SECONDS", "2");
  const auto start = std::chrono::steady_clock::now();
  const int32_t status = ReadRows(Url("_test/drip/10/images/basn3p04.png")).docStatus;
  const auto took = std::chrono::steady_clock::now() - start;
  SetEnvironment("QELPNG_URL_MAX_SECONDS", "");
  EXPECT_EQ(status, kQelOpenFailed);
  EXPECT_LT(took, std::chrono::seconds(3));
}

// A resource over the size bound is refused, and never stored: the next open
// has nothing to serve even once the bound is lifted and the server gone.
TEST_F(UrlFailures, AResourceOverTheSizeBoundIsNeverStored) {
  if (RunningUnderWine()) GTEST_SKIP() << kNoOfflineUnderWine << ", so nothing is ever served from the cache";
  ASSERT_TRUE(Start(ServerKind::kHttp));
  const std::string url = Url("images/kodim23.png");
  const uintmax_t size = std::filesystem::file_size(root_ + "/images/kodim23.png");
  SetEnvironment("QELPNG_URL_MAX_BYTES", std::to_string(size - 1));
  EXPECT_EQ(ReadRows(url).docStatus, kQelOpenFailed);
  SetEnvironment("QELPNG_URL_MAX_BYTES", "");
  server_->Stop();
  EXPECT_EQ(ReadRows(url).docStatus, kQelOpenFailed);
}

// An image whose server says it must be asked again each time is asked
// again with its ETag at every open; the 304 serves the stored image.
TEST_F(UrlFailures, AnImagePastItsFreshnessIsRevalidated) {
  if (RunningUnderWine()) GTEST_SKIP() << kNoOfflineUnderWine;
  ASSERT_TRUE(Start(ServerKind::kHttp));
  const std::string path = "/_test/validated/images/kodim23.png?cache-control=no-cache";
  for (size_t open = 1; open <= 3; ++open) {
    ExpectRowsOfTheFile("kodim23.png", ReadRows(Url(path.substr(1))));
    EXPECT_EQ(server_->RequestCount("GET " + path), open);
    EXPECT_EQ(server_->RequestCount("304 " + path), open - 1);
  }
}

// A cache folder that is not this user's alone is not used, and the image
// is read without it; with the cache off too.
TEST_F(UrlFailures, WithoutAUsableCacheImagesStillOpen) {
  if (RunningOnWindows()) GTEST_SKIP() << kLayerOnly;
  ASSERT_TRUE(Start(ServerKind::kHttp));
  const std::string shared = root_ + "/shared";
  std::filesystem::create_directories(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  SetEnvironment("QELINET_CACHE_DIR", shared);
  ExpectRowsOfTheFile("basn3p04.png", ReadRows(Url("images/basn3p04.png")));
  EXPECT_TRUE(std::filesystem::is_empty(shared));
  SetEnvironment("QELINET_CACHE", "off");
  ExpectRowsOfTheFile("basn6a08.png", ReadRows(Url("images/basn6a08.png")));
  SetEnvironment("QELINET_CACHE", "");
  EXPECT_TRUE(std::filesystem::is_empty(shared));
}

}  // namespace
