#include "host/internet/session.h"

#include <cstring>
#include <ctime>
#include <optional>

#include "host/internet/cached_resource.h"
#include "host/internet/last_response.h"
#include "host/internet/request_url.h"

namespace qelinet {

namespace {

constexpr uint32_t kFlagFromCache = 0x01000000;     // INTERNET_FLAG_FROM_CACHE, the value of INTERNET_FLAG_OFFLINE
constexpr uint32_t kFlagNoCacheWrite = 0x04000000;  // INTERNET_FLAG_NO_CACHE_WRITE
constexpr uint32_t kFlagReload = 0x80000000;        // INTERNET_FLAG_RELOAD
constexpr uint32_t kWholeText = 0xFFFFFFFFu;        // a headers length of -1: up to the NUL

// "Name: value" lines separated by CR LF, empty ones left out. Nothing when
// a CR or LF stands anywhere else, or a line continues the one before: a
// value must not carry a line of its own into the request.
std::optional<std::vector<std::string>> HeaderLines(const char* headers, uint32_t length) {
  std::vector<std::string> lines;
  if (!headers) return lines;
  const std::string text(headers, length == kWholeText ? std::strlen(headers) : strnlen(headers, length));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find_first_of("\r\n") != std::string::npos || line[0] == ' ' || line[0] == '\t') return std::nullopt;
    if (!line.empty()) lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

}  // namespace

Session::Session(std::string agent, ProxyChoice proxy, bool offline)
    : offline_(offline), openedAt_(std::chrono::steady_clock::now()) {
  options_.agent = std::move(agent);
  options_.proxy = std::move(proxy);
  options_.settings = SettingsFromEnvironment();
  if (options_.settings.cacheOn) cache_ = Cache::Open(options_.settings.cacheFolder);
}

std::shared_ptr<UrlResource> Session::OpenUrl(const char* text, const char* headers, uint32_t headersLength,
                                              uint32_t flags) {
  if (!text) return nullptr;
  std::optional<std::string> url = RequestUrl(text);
  if (!url) return nullptr;
  std::optional<std::vector<std::string>> lines = HeaderLines(headers, headersLength);
  if (!lines) return nullptr;
  if (offline_ || (flags & kFlagFromCache)) return FromCache(*url);
  TransferOptions options = options_;
  options.headers = std::move(*lines);
  return FromNetwork(*url, std::move(options), flags);
}

std::shared_ptr<UrlResource> Session::FromCache(const std::string& url) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto taken = taken_.find(url);
    if (taken == taken_.end()) {
      if (std::optional<CacheEntry> fetched = FetchedBody(url, openedAt_))
        taken = taken_.emplace(url, std::move(*fetched)).first;
    }
    if (taken != taken_.end()) {
      std::optional<CacheEntry> copy = taken->second.Duplicate();
      return copy ? std::make_shared<CachedResource>(std::move(*copy)) : nullptr;
    }
  }
  if (!cache_) return nullptr;
  std::optional<CacheEntry> entry = cache_->Find(url);
  // A stale entry stays for the online open to ask about with its validators.
  if (!entry || !IsFresh(entry->Head().freshness, std::time(nullptr), options_.settings.defaultFreshSeconds))
    return nullptr;
  return std::make_shared<CachedResource>(std::move(*entry));
}

std::shared_ptr<UrlResource> Session::FromNetwork(const std::string& url, TransferOptions options, uint32_t flags) {
  ClearLastResponse();
  Keeping keeping;
  keeping.keep = !(flags & kFlagNoCacheWrite);
  if (keeping.keep) keeping.cache = cache_;
  std::optional<CacheEntry> stored =
      keeping.cache && !(flags & kFlagReload) ? keeping.cache->Find(url) : std::nullopt;
  if (stored) keeping.stored = &*stored;
  std::shared_ptr<NetworkResource> resource = NetworkResource::Open(url, options, keeping);
  if (resource && resource->NotModified()) return Renewed(std::move(*stored), resource->Head());
  return resource;
}

// After a 304: the stored entry again, with the 304's freshness and any new
// validators, rewritten (the body copied: an entry is never changed in place)
// and held for the offline open that follows.
std::shared_ptr<UrlResource> Session::Renewed(CacheEntry stored, const EntryHead& notModified) {
  EntryHead head = stored.Head();
  head.freshness = Refreshed(head.freshness, notModified.freshness);
  if (!notModified.etag.empty()) head.etag = notModified.etag;
  if (!notModified.lastModified.empty()) head.lastModified = notModified.lastModified;
  std::unique_ptr<CacheEntryWriter> writer = cache_->StartEntry(head);
  if (writer && writer->InFolder()) {
    std::vector<uint8_t> piece(1 << 16);
    bool copied = true;
    for (uint64_t at = 0; copied && at < stored.Size();) {
      size_t got = 0;
      copied = stored.Read(at, piece.data(), piece.size(), got) && got > 0 && writer->Append({piece.data(), got});
      at += got;
    }
    if (copied) writer->Commit();
  }
  if (std::optional<CacheEntry> held = stored.Duplicate()) HoldFetchedBody(std::move(*held));
  return std::make_shared<CachedResource>(std::move(stored));
}

}  // namespace qelinet
