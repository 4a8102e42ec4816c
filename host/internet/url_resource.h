// What a URL handle reads: an entry of the cache, or a transfer on the
// network that fills one.
#pragma once

#include <cstdint>
#include <optional>

#include "host/internet/handle_table.h"

namespace qelinet {

class UrlResource : public InternetObject {
 public:
  // Fills the buffer, or as much of it as the resource still holds (0 bytes
  // at its end). False when the resource cannot be read.
  virtual bool Read(uint8_t* buffer, uint32_t count, uint32_t& done) = 0;
  // Moves the position by distance from the start, the position or the end
  // (kFileBegin, kFileCurrent, kFileEnd) and answers the new one. Nothing,
  // and the position unchanged, when the resource cannot be positioned, the
  // method is another, or the target lies before the start or above highest.
  virtual std::optional<uint64_t> Seek(int64_t distance, uint32_t method, uint64_t highest) = 0;
};

}  // namespace qelinet
