// What the PNG fuzz targets do with one file: a host opens it through the
// driver's operations on files held in memory, with the reading options that
// the file's last byte chooses (its low six bits as the bits of tag 65000;
// the last byte of a PNG file is one of IEND's CRC, which the reader never
// reads), reads it to its end in requests whose size the file's first byte
// chooses (going on after a failed request, up to three of them, to see what
// the page does next), rewinds and reads once more. Whatever the file holds,
// every call must answer, and no call may reach outside its buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/qelpng.h"
#include "tools/memory_streams.h"

namespace fuzzing {

constexpr size_t kMostBytesRead = 16u << 20;  // a small file may inflate to a great deal
// The reading options: checks off, every PNG, 16 bits as 8, alpha, tRNS, palettes.
constexpr uint32_t kReadingOptions = kQelPngOptionNoChecks | kQelPngOptionReadAll | kQelPngOptionScale16 |
                                     kQelPngOptionKeepAlpha | kQelPngOptionTrnsAlpha | kQelPngOptionExpandPalette;

struct ReadThrough {
  std::vector<uint8_t> served;  // the bytes of the successful requests, in order
  bool capped = false;          // the read stopped at kMostBytesRead
};

inline ReadThrough ReadPngThrough(const uint8_t* data, size_t size, const IOFns& fns) {
  ReadThrough result;
  const size_t request = 1 + (size ? data[0] : 0) * 37u;
  tool::PutMemoryFile("fuzz.png", std::vector<uint8_t>(data, data + size));
  PngDocument* doc = nullptr;
  if (QelPngNew(&doc) != 0) return result;
  QelPngSetIOFns(doc, &fns);
  const char name[] = "fuzz.png";
  TagPutData(TagSetFind(QelPngDocTags(doc), kTagFileName), 0, kTagAscii, sizeof name, name);
  if (const uint32_t options = size ? data[size - 1] & kReadingOptions : 0) {
    Tag tag = TagCreate(kQelPngTagOptions, kTagLong, 0);
    if (tag && TagSetAdd(QelPngDocTags(doc), tag) == 0) TagPutValue(tag, static_cast<int32_t>(options));
  }
  PngPage* page = nullptr;
  if (QelPngDocOpen(doc) == 0 && QelPngPageOpen(doc, &page, 1, 0) == 0) {
    std::vector<uint8_t> buffer(request);
    for (int failures = 0; failures < 3;) {
      if (result.served.size() >= kMostBytesRead) {
        result.capped = true;
        break;
      }
      const int32_t got = QelPngPageRead(page, buffer.data(), static_cast<int32_t>(buffer.size()));
      if (got < 0) {
        ++failures;
        continue;
      }
      result.served.insert(result.served.end(), buffer.begin(), buffer.begin() + got);
      if (static_cast<size_t>(got) < request) break;
    }
    QelPngPageReset(page);
    uint8_t one = 0;
    QelPngPageRead(page, &one, 1);
  }
  QelPngFree(doc);  // closes the page with the document
  tool::TakeMemoryFile("fuzz.png");
  return result;
}

}  // namespace fuzzing
