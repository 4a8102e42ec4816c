// A URL served from its entry in the cache: read and positioned as a file is.
#pragma once

#include "host/internet/cache.h"
#include "host/internet/url_resource.h"

namespace qelinet {

class CachedResource : public UrlResource {
 public:
  explicit CachedResource(CacheEntry entry) : entry_(std::move(entry)) {}
  bool Read(uint8_t* buffer, uint32_t count, uint32_t& done) override;
  // Any position from 0 on, also beyond the end, where reads answer 0 bytes.
  std::optional<uint64_t> Seek(int64_t distance, uint32_t method, uint64_t highest) override;

 private:
  CacheEntry entry_;
  uint64_t position_ = 0;
};

}  // namespace qelinet
