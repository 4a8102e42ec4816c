// The fake internet library taken into use by one test: loaded from beside
// the test program, made the library that URL streams load, emptied, and put
// out of use again when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "tests/io/fake_internet/fake_internet_control.h"

namespace testing_support {

class FakeInternet {
 public:
  // "fake_internet", or "fake_internet_partial" for the library that lacks
  // InternetReadFile, InternetSetFilePointer and InternetCombineUrlA.
  explicit FakeInternet(const char* library = "fake_internet");
  ~FakeInternet();
  FakeInternet(const FakeInternet&) = delete;
  FakeInternet& operator=(const FakeInternet&) = delete;

  bool loaded() const { return library_ != nullptr; }
  // Back to no resources, handles or log, as new; handles count from 1 again.
  void reset();
  void serve(const std::string& url, const std::vector<uint8_t>& bytes, uint32_t behaviour = 0, uint32_t delayMs = 0);
  void failCall(const char* entry, uint32_t nth);
  // The calls since the last take, one a line.
  std::vector<std::string> takeLog();
  int32_t openHandles() const;
  bool isCached(const std::string& url) const;
  // How often the URL streams have loaded the library.
  static int32_t loads();

 private:
  platform::Module* library_ = nullptr;
  FakeInternetResetFn reset_ = nullptr;
  FakeInternetServeFn serve_ = nullptr;
  FakeInternetFailCallFn failCall_ = nullptr;
  FakeInternetLogFn log_ = nullptr;
  FakeInternetOpenHandlesFn openHandles_ = nullptr;
  FakeInternetIsCachedFn isCached_ = nullptr;
  size_t taken_ = 0;
};

// Makes every load of the internet library fail, counting the tries, until
// the object goes.
class NoInternetLibrary {
 public:
  NoInternetLibrary();
  ~NoInternetLibrary();
  static int32_t tries();
};

}  // namespace testing_support
