/*
 * Opens URLs for a session, choosing between its disk cache and the network. The constructor reads
 * the settings once and opens the cache from them; OpenUrl then normalises each URL, so that
 * lookups and new entries use the same key, and answers a CachedResource or a NetworkResource.
 */
#include "host/internet/session.h"

#include <cstring>

#include "host/internet/cached_resource.h"
#include "host/internet/request_url.h"

namespace qelinet {

namespace {

constexpr uint32_t kFlagFromCache = 0x01000000;     // INTERNET_FLAG_FROM_CACHE, the value of INTERNET_FLAG_OFFLINE
constexpr uint32_t kFlagNoCacheWrite = 0x04000000;  // INTERNET_FLAG_NO_CACHE_WRITE
constexpr uint32_t kWholeText = 0xFFFFFFFFu;        // a headers length of -1: up to the NUL

// "Name: value" lines separated by CR LF (or LF alone), empty ones left out.
std::vector<std::string> HeaderLines(const char* headers, uint32_t length) {
  std::vector<std::string> lines;
  if (!headers) return lines;
  std::string text(headers, length == kWholeText ? std::strlen(headers) : strnlen(headers, length));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    // With "A: 1\r\nB: 2", the search stops at 4 and resumes at 5, where the LF gives an empty
    // piece that is skipped.
    start = end + 1;
  }
  return lines;
}

}  // namespace

Session::Session(std::string agent, ProxyChoice proxy, bool offline) : offline_(offline) {
  options_.agent = std::move(agent);
  options_.proxy = std::move(proxy);
  options_.settings = SettingsFromEnvironment();
  cache_ = Cache::Open(options_.settings.cacheFolder);
}

std::shared_ptr<UrlResource> Session::OpenUrl(const char* text, const char* headers, uint32_t headersLength,
                                              uint32_t flags) const {
  if (!text) return nullptr;
  std::optional<std::string> url = RequestUrl(text);
  if (!url) return nullptr;
  // A miss here fails the call; it never falls back to the network.
  if (offline_ || (flags & kFlagFromCache)) {
    std::optional<CacheEntry> entry = cache_ ? cache_->Find(*url) : std::nullopt;
    if (!entry) return nullptr;
    return std::make_shared<CachedResource>(std::move(*entry));
  }
  // A copy, so that one request's headers do not reach the next.
  TransferOptions options = options_;
  options.headers = HeaderLines(headers, headersLength);
  // Without a usable cache the transfer still runs, with a null entry.
  return NetworkResource::Open(*url, options,
                               cache_ && !(flags & kFlagNoCacheWrite) ? cache_->StartEntry(*url) : nullptr);
}

}  // namespace qelinet
