// What the PNG fuzz targets do with one input: two bytes of choices, then a
// file. A host opens the file through the driver's operations on files held
// in memory, reads it to its end in requests of 1 + 37 × the first byte
// (going on after a failed request, up to three of them, to see what the page
// does next), rewinds and reads once more. The second byte is what the host
// asks for: its low six bits go into tag 65000 (the reading options, the
// integrity checks' kQelPngOptionNoChecks among them), and its top bit has
// every chunk's CRC made right before the file is read, so that mutated image
// data gets past the CRCs to the decoding behind them (and to the Adler-32).
// Whatever the file holds, every call must answer, and no call may reach
// outside its buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/qelpng.h"
#include "driver/qelpng_options.h"
#include "png/crc32.h"
#include "tools/memory_streams.h"

namespace fuzzing {

constexpr size_t kMostBytesRead = 16u << 20;  // a small file may inflate to a great deal

struct ReadThrough {
  std::vector<uint8_t> served;  // the bytes of the successful requests, in order
  bool capped = false;          // the read stopped at kMostBytesRead
};

constexpr uint32_t kReadingOptions = 0x3F;  // the reading bits of tag 65000
constexpr uint8_t kMakeCrcsRight = 0x80;

// The CRC of every chunk the file holds whole, computed afresh.
inline void MakeCrcsRight(std::vector<uint8_t>& file) {
  for (size_t at = 8; file.size() >= 12 && at <= file.size() - 12;) {
    const uint32_t length = (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (uint32_t{file[at + 2]} << 8) | file[at + 3];
    if (length > file.size() - at - 12) return;
    const uint32_t crc = ~Crc32Update(0xFFFFFFFFu, &file[at + 4], static_cast<int32_t>(length + 4));
    for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

inline ReadThrough ReadPngThrough(const uint8_t* data, size_t size, const IOFns& fns) {
  ReadThrough result;
  if (size < 2) return result;
  const size_t request = 1 + data[0] * 37u;
  const uint32_t options = data[1] & kReadingOptions;
  std::vector<uint8_t> file(data + 2, data + size);
  if (data[1] & kMakeCrcsRight) MakeCrcsRight(file);
  tool::PutMemoryFile("fuzz.png", std::move(file));
  PngDocument* doc = nullptr;
  if (QelPngNew(&doc) != 0) return result;
  QelPngSetIOFns(doc, &fns);
  const char name[] = "fuzz.png";
  TagSet tags = QelPngDocTags(doc);
  TagPutData(TagSetFind(tags, kTagFileName), 0, kTagAscii, sizeof name, name);
  if (options != 0) {
    Tag tag = TagCreate(kQelPngTagOptions, kTagLong, 0);
    if (tag && TagSetAdd(tags, tag) == 0) TagPutValue(tag, static_cast<int32_t>(options));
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
