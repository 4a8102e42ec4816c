#include "host/internet/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/read_bounds.h"

namespace qelinet {

namespace {

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// A whole decimal number from low to high; anything else keeps the default.
long Number(const char* name, long fallback, long low, long high) {
  const char* text = Setting(name);
  if (!text) return fallback;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != 0 || value < low || value > high) return fallback;
  return value;
}

std::string HomeFolder() {
  if (const char* home = Setting("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

// The XDG cache folder: $XDG_CACHE_HOME when it is an absolute path (the XDG
// rules ignore a relative one), else ~/.cache.
std::string DefaultCacheFolder() {
  const char* xdg = Setting("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/qelinet";
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.cache/qelinet";
}

}  // namespace

Settings SettingsFromEnvironment() {
  Settings settings;
  if (const char* cache = Setting("QELINET_CACHE"))
    settings.cacheOn = std::strcmp(cache, "off") != 0 && std::strcmp(cache, "0") != 0;
  const char* folder = Setting("QELINET_CACHE_DIR");
  settings.cacheFolder = folder ? folder : DefaultCacheFolder();
  if (const char* bundle = Setting("QELINET_CA_BUNDLE")) settings.caBundle = bundle;
  settings.connectTimeoutSeconds = Number("QELINET_CONNECT_TIMEOUT", settings.connectTimeoutSeconds, 1, 86400);
  settings.stallTimeoutSeconds = Number("QELINET_STALL_TIMEOUT", settings.stallTimeoutSeconds, 1, 86400);
  settings.maxRedirects = Number("QELINET_MAX_REDIRECTS", settings.maxRedirects, 0, 50);
  settings.defaultFreshSeconds =
      Number("QELINET_DEFAULT_MAX_AGE", static_cast<long>(settings.defaultFreshSeconds), 0, 315360000);
  // The bounds of the driver's URL streams, read as the streams read them.
  settings.maxBytes = UrlMaxBytes();
  settings.maxSeconds = UrlMaxSeconds();
  return settings;
}

}  // namespace qelinet
