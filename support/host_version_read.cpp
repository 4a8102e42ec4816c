// Reading the host library's file version from its version data.

#include <cstring>

#include "platform/modules.h"
#include "platform/text_format.h"
#include "platform/version_info.h"
#include "support/host_library.h"
#include "support/host_version.h"
#include "support/memory_blocks.h"

namespace {

class VersionBlock {
 public:
  explicit VersionBlock(uint32_t size) : block_(MemAlloc(size, kMemZeroFill)) {}
  ~VersionBlock() { MemFree(block_); }
  VersionBlock(const VersionBlock&) = delete;
  VersionBlock& operator=(const VersionBlock&) = delete;
  void* get() const { return block_; }

 private:
  void* block_;
};

// The decimal number that the digits from text[at] on form, up to the first
// other character or end; at moves past the digits.
int32_t DecimalAt(const char* text, size_t end, size_t* at) {
  int64_t value = 0;
  for (; *at < end && text[*at] >= '0' && text[*at] <= '9'; ++*at) {
    value = value * 10 + (text[*at] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// "51.179.0.1" gives 51 and 179. Anything but digits ends a number; a text
// without a dot has minor 0. A text of no digits ("", "n/a") reads as 0.0,
// which is no version.
HostVersion ParseFileVersion(const char* text, uint32_t length) {
  const size_t end = strnlen(text, length);
  size_t at = 0;
  HostVersion version = {DecimalAt(text, end, &at), 0};
  const void* dot = std::memchr(text, '.', end);
  if (dot) {
    at = static_cast<const char*>(dot) - text + 1;
    version.minor = DecimalAt(text, end, &at);
  }
  return version;
}

}  // namespace

// Data that cannot be reached or loaded pass the check silently; data that
// were loaded but hold no readable version (no translation, no FileVersion
// text for it, an empty text) are reported as having no version.
HostVersion ReadHostVersion() {
  char fileName[260];
  if (!platform::ModuleFileName(platform::ModuleFind(kHostLibraryName), fileName, sizeof fileName))
    return kHostVersionUnreachable;
  const uint32_t size = platform::VersionInfoSize(fileName);
  if (size == 0) return kHostVersionUnreachable;
  VersionBlock block(size);
  if (!block.get() || !platform::VersionInfoLoad(fileName, size, block.get())) return kHostVersionUnreachable;

  const void* value = nullptr;
  uint32_t length = 0;
  if (!platform::VersionInfoValue(block.get(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
    return kHostVersionMissing;
  uint32_t translation;
  std::memcpy(&translation, value, sizeof translation);
  const unsigned language = translation & 0xFFFF;
  const unsigned codePage = translation >> 16;
  char path[64];
  platform::FormatText(path, sizeof path, "\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage);
  if (!platform::VersionInfoValue(block.get(), path, &value, &length) || length == 0)
    return kHostVersionMissing;
  const char* text = static_cast<const char*>(value);
  if (text[0] == 0) return kHostVersionMissing;
  return ParseFileVersion(text, length);
}
