// The internet layer as the driver reaches it: libqelinet.so loaded at run
// time from beside the program (platform::InternetLibraryLoad), its six
// entries looked up by name; and a fixture with a cache folder of the test's
// own, the layer's settings and the proxy variables cleared, and a folder of
// files for the test servers to serve.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/internet_api.h"

namespace internet_testing {

struct InternetLibrary {
  InternetOpenAFn open = nullptr;
  InternetOpenUrlAFn openUrl = nullptr;
  InternetReadFileFn read = nullptr;
  InternetSetFilePointerFn setFilePointer = nullptr;
  InternetCombineUrlAFn combineUrl = nullptr;
  InternetCloseHandleFn close = nullptr;
  InternetGetLastResponseInfoAFn lastResponse = nullptr;
};

// Loaded once for the process; a missing library or entry fails the test.
const InternetLibrary& Layer();

// Bytes 0, 1, ... of a pattern that differs from itself shifted, so a
// misplaced piece shows.
std::vector<uint8_t> Pattern(size_t size, unsigned seed = 0);

// Reads to the end in pieces of this size: the bytes, or nothing when a read fails.
std::optional<std::vector<uint8_t>> ReadToEnd(InternetHandle url, uint32_t piece = 32000);

// InternetOpenUrlA without headers, flags or context.
InternetHandle OpenUrl(InternetHandle session, const std::string& url);
// Opens the URL on the session, reads it to the end and closes it: the bytes,
// or nothing when the open or a read failed.
std::optional<std::vector<uint8_t>> Fetch(InternetHandle session, const std::string& url, uint32_t flags = 0,
                                          const char* headers = nullptr, uint32_t headersLength = 0);

class InternetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sessions as the driver opens them, closed at the end of the test.
  InternetHandle Online();
  InternetHandle Offline();
  InternetHandle Session(uint32_t accessType, const char* proxy, const char* bypass, uint32_t flags);

  // Online: open, read to the end, close. The bytes, or nothing when the open or a read failed.
  std::optional<std::vector<uint8_t>> FetchOnline(const std::string& url);
  // Offline: the bytes the cache serves for this URL, or nothing.
  std::optional<std::vector<uint8_t>> FromCache(const std::string& url);
  // As the driver opens a URL: offline first; when that fails, online, read
  // to the end, and offline again on the first session.
  std::optional<std::vector<uint8_t>> OpenAsTheDriverDoes(const std::string& url);

  // The names of the files in the cache folder, sorted (entries and temporary files alike).
  std::vector<std::string> CacheFiles() const;
  // Puts a file of these bytes into the served folder.
  void Serve(const std::string& name, const std::vector<uint8_t>& bytes) const;

  std::string scratch_;  // the test's own folder
  std::string root_;     // what the servers serve: data.bin (100 000 bytes of Pattern) and image.png
  std::string cache_;    // QELINET_CACHE_DIR
  std::vector<uint8_t> data_;
  std::vector<uint8_t> image_;

 private:
  std::vector<InternetHandle> sessions_;
};

// Sets an environment variable for the rest of the test (unset when value is null).
void SetSetting(const char* name, const char* value);

// InternetGetLastResponseInfoA on this thread: the code and the text.
struct LastResponse {
  uint32_t code = 0;
  std::string text;
};
LastResponse LastResponseInfo();

}  // namespace internet_testing
