// The layer's settings, read from the environment when a session opens (the
// names and defaults are listed at the top of internet_layer.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace qelinet {

struct Settings {
  bool cacheOn = true;       // QELINET_CACHE=off: no folder is read or written
  std::string cacheFolder;   // empty when no folder can be named (no home folder)
  int64_t defaultFreshSeconds = 3600;  // the freshness of a resource that states none
  std::string caBundle;      // empty: libcurl's own trust store
  long connectTimeoutSeconds = 30;
  long stallTimeoutSeconds = 60;
  long maxRedirects = 5;
  uint64_t maxBytes = 0;     // a transfer ends past this many bytes (QELPNG_URL_MAX_BYTES)
  uint64_t maxSeconds = 0;   // and after this many seconds (QELPNG_URL_MAX_SECONDS)
};

Settings SettingsFromEnvironment();

}  // namespace qelinet
