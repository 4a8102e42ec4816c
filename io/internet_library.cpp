#include "io/internet_library.h"

#include <atomic>

namespace {

// Streams of different instances may be opened from different threads at
// once: both the flag and the loader are atomics.
std::atomic<bool> wininetFailed{false};
std::atomic<InternetLibraryLoader> loader{nullptr};

}  // namespace

platform::Module* InternetLibraryAcquire() {
  if (wininetFailed.load()) return nullptr;
  InternetLibraryLoader load = loader.load();
  platform::Module* library = load ? load() : platform::InternetLibraryLoad();
  if (!library) wininetFailed.store(true);
  return library;
}

bool InternetLibraryFailed() { return wininetFailed.load(); }

void InternetLibraryUseLoader(InternetLibraryLoader replacement) { loader.store(replacement); }

void InternetLibraryForgetFailure() { wininetFailed.store(false); }
