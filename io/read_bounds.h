// How far a URL stream reads a resource to its end (to fill the cache, or to
// learn an ftp: resource's size): an endless or trickling response must not
// hold an open for ever. The bounds are settings of the process:
//   QELPNG_URL_MAX_BYTES    bytes at most (default 1073741824, at most 2147483647)
//   QELPNG_URL_MAX_SECONDS  seconds at most (default 600)
// A value that is not a whole number above 0 leaves the default. The stream
// looks at the bounds between reads; the Linux internet layer reads the same
// settings and ends a transfer at them itself, so that no read outlasts them.
#pragma once

#include <chrono>
#include <cstdint>

inline constexpr const char* kUrlMaxBytesSetting = "QELPNG_URL_MAX_BYTES";
inline constexpr const char* kUrlMaxSecondsSetting = "QELPNG_URL_MAX_SECONDS";
inline constexpr uint32_t kDefaultUrlMaxBytes = 1u << 30;
inline constexpr uint32_t kDefaultUrlMaxSeconds = 600;

// The bounds as the settings give them now.
uint64_t UrlMaxBytes();
uint64_t UrlMaxSeconds();

// One reading to the end, timed from its construction.
class ReadToEndBound {
 public:
  ReadToEndBound();
  // False once the resource has grown beyond the size bound, or the reading
  // has taken longer than the time bound.
  bool allows(uint64_t bytesRead) const;

 private:
  uint64_t maxBytes_;
  std::chrono::steady_clock::duration maxTime_;
  std::chrono::steady_clock::time_point start_;
};
