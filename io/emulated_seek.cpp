#include "io/emulated_seek.h"

#include <algorithm>
#include <cstdint>

#include "io/internet_library.h"
#include "io/read_bounds.h"
#include "io/url_stream.h"
#include "support/error_codes.h"

namespace {

constexpr uint32_t kScratchSize = 8192;

// Reads and discards until the position reaches target or a read yields
// nothing.
void SkipTo(StreamRecord* record, uint32_t target) {
  uint8_t scratch[kScratchSize];
  while (record->position < target) {
    const uint32_t piece = std::min(target - record->position, kScratchSize);
    if (UrlStreamRead(record, scratch, static_cast<int32_t>(piece)) <= 0) return;
  }
}

void MoveTo(StreamRecord* record, uint32_t target) {
  if (target < record->position) ReopenUrl(record);
  SkipTo(record, target);
}

// Reads to the end, where a read yields less than a full piece; the size is
// then known. False when the resource outgrows the bound first.
bool ReadToEnd(StreamRecord* record) {
  ReadToEndBound bound;
  uint8_t scratch[kScratchSize];
  while (UrlStreamRead(record, scratch, kScratchSize) == static_cast<int32_t>(kScratchSize)) {
    if (!bound.allows(record->position)) return false;
  }
  record->size = record->position;
  return true;
}

}  // namespace

int32_t EmulatedSeek(StreamRecord* record, int32_t offset, int32_t origin) {
  const uint32_t start = record->position;
  int64_t target;
  if (origin == 2 && record->size == 0) {
    if (!ReadToEnd(record)) {
      MoveTo(record, start);
      return kStreamOpenFailed;
    }
    if (offset >= 0) return static_cast<int32_t>(record->position);
    target = int64_t{record->size} + offset;
  } else if (origin == 2) {
    target = int64_t{record->size} + offset;
  } else if (origin == 1) {
    target = int64_t{record->position} + offset;
  } else {
    target = offset;
  }
  if (target < 0 || target > INT32_MAX) {
    // A refused move changes nothing: a reading to the end that came first is undone.
    MoveTo(record, start);
    return kStreamSeekFailed;
  }
  MoveTo(record, static_cast<uint32_t>(target));
  return static_cast<int32_t>(record->position);
}

void ReopenUrl(StreamRecord* record) {
  auto close = InternetEntry<InternetCloseHandleFn>(record->wininet, "InternetCloseHandle");
  auto openUrl = InternetEntry<InternetOpenUrlAFn>(record->wininet, "InternetOpenUrlA");
  if (!close || !openUrl || !record->url) return;
  close(record->url);
  record->url = openUrl(record->internet, record->name, nullptr, 0, 0, 0);
  record->position = 0;
}
