#include "io/read_bounds.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The setting's whole number from 1 to limit, or fallback.
uint64_t Setting(const char* name, uint64_t fallback, uint64_t limit) {
  const char* text = std::getenv(name);
  if (!text || *text < '0' || *text > '9') return fallback;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || value == 0) return fallback;
  return value > limit ? limit : value;
}

}  // namespace

// Positions are answered as 32-bit signed values: a resource can be read to
// no further than that.
uint64_t UrlMaxBytes() { return Setting(kUrlMaxBytesSetting, kDefaultUrlMaxBytes, INT32_MAX); }

uint64_t UrlMaxSeconds() { return Setting(kUrlMaxSecondsSetting, kDefaultUrlMaxSeconds, 1000000000); }

ReadToEndBound::ReadToEndBound()
    : maxBytes_(UrlMaxBytes()),
      maxTime_(std::chrono::seconds(UrlMaxSeconds())),
      start_(std::chrono::steady_clock::now()) {}

bool ReadToEndBound::allows(uint64_t bytesRead) const {
  return bytesRead <= maxBytes_ && std::chrono::steady_clock::now() - start_ <= maxTime_;
}
