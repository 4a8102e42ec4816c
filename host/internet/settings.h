// The layer's settings, read from the environment when a session opens (the
// names and defaults are listed at the top of internet_layer.cpp).
#pragma once

#include <string>

namespace qelinet {

struct Settings {
  std::string cacheFolder;  // empty when no folder can be named (no home folder)
  std::string caBundle;     // empty: libcurl's own trust store
  long connectTimeoutSeconds = 30;
  long stallTimeoutSeconds = 60;
  long maxRedirects = 5;
};

Settings SettingsFromEnvironment();

}  // namespace qelinet
