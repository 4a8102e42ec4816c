// Builds of the host library DODEVOVN with the version data of one case each,
// every one in a folder of its own (tests/CMakeLists.txt builds them).
#pragma once

#include <string>

#include "tests/common/test_support.h"

namespace testing_support {

inline std::string HostLibraryFileName() {
#if defined(_WIN32)
  return "DODEVOVN.dll";
#else
  return "libDODEVOVN.so";
#endif
}

// The host library of the named variant: "52.3.1.7", "no-translation", ...
inline std::string HostLibraryVariant(const std::string& variant) {
  return ProgramPath(QEL_HOST_VERSIONS_DIR "/" + variant + "/" + HostLibraryFileName());
}

}  // namespace testing_support
