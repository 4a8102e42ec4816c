// libFuzzer target of the PNG reader: each input is a file that a host opens
// and reads to its end through the driver's operations, with the first byte
// choosing the size of the read requests. Whatever the file holds, every call
// must answer, and no call may reach outside its buffers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/qelpng.h"
#include "tools/memory_streams.h"

namespace {

constexpr size_t kMostBytesRead = 16u << 20;  // a small file may inflate to a great deal

void ReadThrough(const uint8_t* data, size_t size) {
  const size_t request = 1 + (size ? data[0] : 0) * 37u;
  tool::PutMemoryFile("fuzz.png", std::vector<uint8_t>(data, data + size));
  PngDocument* doc = nullptr;
  if (QelPngNew(&doc) != 0) return;
  const IOFns fns = tool::MemoryStreamFunctions();
  QelPngSetIOFns(doc, &fns);
  const char name[] = "fuzz.png";
  TagPutData(TagSetFind(QelPngDocTags(doc), kTagFileName), 0, kTagAscii, sizeof name, name);
  PngPage* page = nullptr;
  if (QelPngDocOpen(doc) == 0 && QelPngPageOpen(doc, &page, 1, 0) == 0) {
    std::vector<uint8_t> buffer(request);
    for (size_t total = 0; total < kMostBytesRead;) {
      const int32_t got = QelPngPageRead(page, buffer.data(), static_cast<int32_t>(buffer.size()));
      if (got <= 0) break;
      total += static_cast<size_t>(got);
    }
    QelPngPageReset(page);
    uint8_t one = 0;
    QelPngPageRead(page, &one, 1);
  }
  QelPngFree(doc);  // closes the page with the document
  tool::TakeMemoryFile("fuzz.png");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadThrough(data, size);
  return 0;
}
