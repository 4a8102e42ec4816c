#include "tests/internet/internet_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/modules.h"
#include "tests/common/test_support.h"

namespace internet_testing {

namespace {

// Every variable that would change how the layer or libcurl reaches the test
// servers, cleared so that the machine's own settings play no part.
constexpr const char* kClearedSettings[] = {
    "QELINET_CACHE",
    "QELINET_CACHE_DIR",
    "QELINET_DEFAULT_MAX_AGE",
    "QELPNG_URL_MAX_BYTES",
    "QELPNG_URL_MAX_SECONDS",
    "QELINET_CA_BUNDLE",
    "QELINET_CONNECT_TIMEOUT",
    "QELINET_STALL_TIMEOUT",
    "QELINET_MAX_REDIRECTS",
    "http_proxy",
    "https_proxy",
    "HTTPS_PROXY",
    "ftp_proxy",
    "FTP_PROXY",
    "all_proxy",
    "ALL_PROXY",
    "no_proxy",
    "NO_PROXY",
    "CURL_CA_BUNDLE",
    "SSL_CERT_FILE",
    "SSL_CERT_DIR",
};

// Fn is deduced from the member passed in, so the symbol is cast to that member's own type. A
// missing name leaves it null and records a failure without stopping, so one run reports all
// missing entries.
template <class Fn>
void Find(platform::Module* module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(platform::ModuleSymbol(module, name));
  if (!entry) ADD_FAILURE() << "libqelinet.so has no entry " << name;
}

InternetLibrary LoadLayer() {
  InternetLibrary layer;
  platform::Module* module = platform::InternetLibraryLoad();
  if (!module) {
    ADD_FAILURE() << "libqelinet.so cannot be loaded from beside the test";
    return layer;
  }
  Find(module, "InternetOpenA", layer.open);
  Find(module, "InternetOpenUrlA", layer.openUrl);
  Find(module, "InternetReadFile", layer.read);
  Find(module, "InternetSetFilePointer", layer.setFilePointer);
  Find(module, "InternetCombineUrlA", layer.combineUrl);
  Find(module, "InternetCloseHandle", layer.close);
  Find(module, "InternetGetLastResponseInfoA", layer.lastResponse);
  return layer;
}

}  // namespace

const InternetLibrary& Layer() {
  // The static is initialised on the first call only, so a failed load is not tried again and
  // later calls return the same null entries.
  static const InternetLibrary layer = LoadLayer();
  return layer;
}

std::vector<uint8_t> Pattern(size_t size, unsigned seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 0x9E3779B9u ^ seed;
  for (uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat quickly: the lowest byte
    // would recur every 256 bytes and hide a piece misplaced by that distance. The unsigned
    // arithmetic wraps by design.
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

// A successful read of 0 bytes is the only end mark; a short read just continues. If reads fill
// their pieces, 100 000 bytes take three of 32 000, one of 4000 and a last empty one. A failure
// discards what was collected.
std::optional<std::vector<uint8_t>> ReadToEnd(InternetHandle url, uint32_t piece) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> buffer(piece);
  for (;;) {
    uint32_t done = 0;
    if (!Layer().read(url, buffer.data(), piece, &done)) return std::nullopt;
    if (done == 0) return bytes;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + done);
  }
}

InternetHandle OpenUrl(InternetHandle session, const std::string& url) {
  return Layer().openUrl(session, url.c_str(), nullptr, 0, 0, 0);
}

std::optional<std::vector<uint8_t>> Fetch(InternetHandle session, const std::string& url, uint32_t flags,
                                          const char* headers, uint32_t headersLength) {
  if (!session) return std::nullopt;
  InternetHandle handle = Layer().openUrl(session, url.c_str(), headers, headersLength, flags, 0);
  if (!handle) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = ReadToEnd(handle);
  // Closed whether or not the reading succeeded, so a failed fetch leaves no URL open on the
  // session.
  EXPECT_TRUE(Layer().close(handle));
  return bytes;
}

void SetSetting(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

void InternetTest::SetUp() {
  // A fatal failure here skips the test body, so no test calls a null entry. TearDown still runs,
  // but sessions_ is empty then.
  ASSERT_TRUE(Layer().open && Layer().openUrl && Layer().read && Layer().setFilePointer && Layer().combineUrl &&
              Layer().close);
  // Must come before the cache folder is set below, because QELINET_CACHE_DIR is itself in the
  // list.
  for (const char* name : kClearedSettings) unsetenv(name);
  scratch_ = testing_support::ScratchDir();
  root_ = scratch_ + "/root";
  cache_ = scratch_ + "/cache";
  // Only the served folder is created; the cache folder is left for the layer to make.
  std::filesystem::create_directories(root_);
  SetSetting("QELINET_CACHE_DIR", cache_.c_str());
  data_ = Pattern(100000);
  Serve("data.bin", data_);
  image_ = testing_support::ReadFileBytes(testing_support::DataPath("pngsuite/basn2c08.png"));
  ASSERT_FALSE(image_.empty());
  Serve("image.png", image_);
}

void InternetTest::TearDown() {
  for (InternetHandle session : sessions_) Layer().close(session);
}

InternetHandle InternetTest::Session(uint32_t accessType, const char* proxy, const char* bypass, uint32_t flags) {
  InternetHandle session = Layer().open("QelFile", accessType, proxy, bypass, flags);
  // Null is not kept, so TearDown closes only sessions that did open.
  if (session) sessions_.push_back(session);
  return session;
}

InternetHandle InternetTest::Online() { return Session(kInternetOpenTypePreconfig, nullptr, nullptr, 0); }

InternetHandle InternetTest::Offline() {
  return Session(kInternetOpenTypePreconfig, nullptr, nullptr, kInternetFlagOffline);
}

std::optional<std::vector<uint8_t>> InternetTest::FetchOnline(const std::string& url) { return Fetch(Online(), url); }

std::optional<std::vector<uint8_t>> InternetTest::FromCache(const std::string& url) { return Fetch(Offline(), url); }

std::optional<std::vector<uint8_t>> InternetTest::OpenAsTheDriverDoes(const std::string& url) {
  InternetHandle offline = Offline();
  std::optional<std::vector<uint8_t>> bytes = Fetch(offline, url);
  if (bytes) return bytes;
  if (!FetchOnline(url)) return std::nullopt;
  return Fetch(offline, url);
}

LastResponse LastResponseInfo() {
  LastResponse last;
  if (!Layer().lastResponse) return last;
  char text[1024];
  uint32_t length = sizeof text;
  if (!Layer().lastResponse(&last.code, text, &length)) {
    ADD_FAILURE() << "InternetGetLastResponseInfoA failed; it asks for " << length << " bytes";
    return last;
  }
  last.text.assign(text, length);
  return last;
}

std::vector<std::string> InternetTest::CacheFiles() const {
  std::vector<std::string> names;
  // With the error code, a cache folder that does not exist yields an empty list instead of an
  // exception.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(cache_, ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void InternetTest::Serve(const std::string& name, const std::vector<uint8_t>& bytes) const {
  testing_support::WriteFileBytes(root_ + "/" + name, bytes);
}

}  // namespace internet_testing
