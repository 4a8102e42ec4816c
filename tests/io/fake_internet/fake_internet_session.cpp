/*
 * Takes a fake internet library into use for one test: it loads the library, finds its controls by
 * name and installs a loader that makes the URL streams load the same library. The loaders are
 * plain functions without an object, so the library's name and the counters sit in file-level
 * variables that sessions share. The streams' loader is taken out again before the module is
 * freed.
 */
#include "tests/io/fake_internet/fake_internet_session.h"

#include <atomic>

#include "io/internet_library.h"

namespace testing_support {

namespace {

std::string libraryInUse;
std::atomic<int32_t> loadCount{0};
std::atomic<int32_t> failedTries{0};

platform::Module* LoadFake() {
  ++loadCount;
  return platform::ModuleLoad(libraryInUse.c_str());
}

platform::Module* LoadNothing() {
  ++failedTries;
  return nullptr;
}

template <typename Fn>
Fn Control(platform::Module* library, const char* name) {
  return reinterpret_cast<Fn>(platform::ModuleSymbol(library, name));
}

}  // namespace

// If the library does not load, the control pointers stay null and no loader is installed, so a
// test must check loaded() before it calls a control.
FakeInternet::FakeInternet(const char* library) {
  libraryInUse = library;
  library_ = platform::ModuleLoad(library);
  if (!library_) return;
  reset_ = Control<FakeInternetResetFn>(library_, "FakeInternetReset");
  serve_ = Control<FakeInternetServeFn>(library_, "FakeInternetServe");
  failCall_ = Control<FakeInternetFailCallFn>(library_, "FakeInternetFailCall");
  log_ = Control<FakeInternetLogFn>(library_, "FakeInternetLog");
  openHandles_ = Control<FakeInternetOpenHandlesFn>(library_, "FakeInternetOpenHandles");
  isCached_ = Control<FakeInternetIsCachedFn>(library_, "FakeInternetIsCached");
  reset();
  InternetLibraryForgetFailure();
  InternetLibraryUseLoader(LoadFake);
}

void FakeInternet::reset() {
  reset_();
  // The offset points into the log that has just been emptied; left as it was, it would skip the
  // next lines.
  taken_ = 0;
  loadCount = 0;
}

FakeInternet::~FakeInternet() {
  InternetLibraryUseLoader(nullptr);
  InternetLibraryForgetFailure();
  platform::ModuleFree(library_);
}

void FakeInternet::serve(const std::string& url, const std::vector<uint8_t>& bytes, uint32_t behaviour,
                         uint32_t delayMs) {
  serve_(url.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), behaviour, delayMs);
}

void FakeInternet::failCall(const char* entry, uint32_t nth) { failCall_(entry, nth); }

std::vector<std::string> FakeInternet::takeLog() {
  // The first call only asks for the length; the extra byte holds the NUL, cut off again below.
  std::string text(log_(nullptr, 0) + 1, '\0');
  log_(text.data(), static_cast<uint32_t>(text.size()));
  text.resize(text.size() - 1);
  std::vector<std::string> lines;
  // After a log of "a\nb\n" is taken, the offset is 4, so the next take starts with the line after
  // b.
  size_t at = taken_;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  taken_ = at;
  return lines;
}

int32_t FakeInternet::openHandles() const { return openHandles_(); }

bool FakeInternet::isCached(const std::string& url) const { return isCached_(url.c_str()) != 0; }

int32_t FakeInternet::loads() { return loadCount; }

NoInternetLibrary::NoInternetLibrary() {
  failedTries = 0;
  InternetLibraryForgetFailure();
  InternetLibraryUseLoader(LoadNothing);
}

NoInternetLibrary::~NoInternetLibrary() {
  InternetLibraryUseLoader(nullptr);
  InternetLibraryForgetFailure();
}

int32_t NoInternetLibrary::tries() { return failedTries; }

}  // namespace testing_support
