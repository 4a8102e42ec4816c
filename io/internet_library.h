// The internet library as URL streams hold it: each stream that needs it loads
// it for itself and releases it with the stream; once a load has failed, no
// stream of the process tries again.
#pragma once

#include "platform/modules.h"

// A reference of the caller's own to the internet library, or null: when it
// cannot be loaded (which is then remembered for the process), or when an
// earlier load has failed.
platform::Module* InternetLibraryAcquire();
// Whether a load has failed in this process.
bool InternetLibraryFailed();

// One of the library's entries by name, as the type of support/internet_api.h
// that it has; null when the library lacks it.
template <typename Fn>
Fn InternetEntry(platform::Module* library, const char* name) {
  return reinterpret_cast<Fn>(platform::ModuleSymbol(library, name));
}

// For the driver's own tests, which link this module directly: load the
// internet library through another loader (a fake library that records the
// calls), null for the platform's own; and forget an earlier failed load.
// The shipped libraries never call these and do not export them.
using InternetLibraryLoader = platform::Module* (*)();
void InternetLibraryUseLoader(InternetLibraryLoader loader);
void InternetLibraryForgetFailure();
