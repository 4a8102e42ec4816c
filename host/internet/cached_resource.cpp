/*
 * Adds a position to the entry's offset-based reads: Read advances it by the bytes received, and
 * Seek moves it.
 */
#include "host/internet/cached_resource.h"

#include <cstdint>

namespace qelinet {

bool CachedResource::Read(uint8_t* buffer, uint32_t count, uint32_t& done) {
  size_t got = 0;
  if (!entry_.Read(position_, buffer, count, got)) return false;
  position_ += got;
  done = static_cast<uint32_t>(got);
  return true;
}

std::optional<uint64_t> CachedResource::Seek(int64_t distance, uint32_t method, uint64_t highest) {
  int64_t base = 0;
  switch (method) {
    case kFileBegin:
      break;
    case kFileCurrent:
      base = static_cast<int64_t>(position_);
      break;
    case kFileEnd:
      base = static_cast<int64_t>(entry_.Size());
      break;
    default:
      return std::nullopt;
  }
  // Only a positive distance can overflow, as base is not negative. From 100, a distance of -101
  // gives -1, which is refused below and leaves position_ unchanged.
  if (distance > 0 && base > INT64_MAX - distance) return std::nullopt;
  const int64_t target = base + distance;
  if (target < 0 || static_cast<uint64_t>(target) > highest) return std::nullopt;
  position_ = static_cast<uint64_t>(target);
  return position_;
}

}  // namespace qelinet
