// A session (InternetOpenA): how it reaches servers, the settings it was
// opened with, its cache, and whether it is offline, serving URLs from the
// cache alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/internet/cache.h"
#include "host/internet/network_resource.h"
#include "host/internet/url_resource.h"

namespace qelinet {

class Session : public InternetObject {
 public:
  Session(std::string agent, ProxyChoice proxy, bool offline);

  // InternetOpenUrlA: offline (or with INTERNET_FLAG_FROM_CACHE), the URL's
  // entry in the cache; online, a transfer that fills the entry (unless
  // INTERNET_FLAG_NO_CACHE_WRITE). Null when neither can be had.
  std::shared_ptr<UrlResource> OpenUrl(const char* url, const char* headers, uint32_t headersLength,
                                       uint32_t flags) const;

 private:
  TransferOptions options_;
  bool offline_;
  std::shared_ptr<Cache> cache_;  // null when the cache folder cannot be used
};

}  // namespace qelinet
