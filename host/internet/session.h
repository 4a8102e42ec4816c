// A session (InternetOpenA): how it reaches servers, the settings it was
// opened with, its cache, and whether it is offline, serving URLs from the
// cache alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/internet/cache.h"
#include "host/internet/fetched_bodies.h"
#include "host/internet/network_resource.h"
#include "host/internet/url_resource.h"

namespace qelinet {

class Session : public InternetObject {
 public:
  Session(std::string agent, ProxyChoice proxy, bool offline);

  // InternetOpenUrlA. Offline (or with INTERNET_FLAG_FROM_CACHE): the body
  // this process fetched after the session opened, else the URL's entry in
  // the cache while it is fresh. Online: a transfer that fills the entry
  // (unless INTERNET_FLAG_NO_CACHE_WRITE), asking with the stored entry's
  // validators (unless INTERNET_FLAG_RELOAD); after a 304 the stored entry,
  // renewed. Null when neither can be had, or the headers hold a CR or LF
  // that does not end a line.
  std::shared_ptr<UrlResource> OpenUrl(const char* url, const char* headers, uint32_t headersLength,
                                       uint32_t flags);

 private:
  std::shared_ptr<UrlResource> FromCache(const std::string& url);
  std::shared_ptr<UrlResource> FromNetwork(const std::string& url, TransferOptions options, uint32_t flags);
  std::shared_ptr<UrlResource> Renewed(CacheEntry stored, const EntryHead& notModified);

  TransferOptions options_;
  bool offline_;
  SteadyTime openedAt_;
  std::shared_ptr<Cache> cache_;  // null when the cache is off or its folder cannot be used
  std::mutex lock_;
  std::map<std::string, CacheEntry> taken_;  // fetched bodies handed to this session, for its reopens
};

}  // namespace qelinet
