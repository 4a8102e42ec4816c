#include "support/localised_text.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "support/localisation.h"
#include "support/memory_blocks.h"

namespace {

// What a format asks of its arguments: for each conversion its '*' widths,
// length modifiers and conversion letter.
std::string ArgumentShape(const char* format) {
  std::string shape;
  for (const char* c = format; *c; ++c) {
    if (*c != '%') continue;
    if (c[1] == '%') {
      ++c;
      continue;
    }
    for (++c; *c && std::strchr("-+ #0123456789.", *c); ++c) {
    }
    for (; *c && std::strchr("*hlIwL", *c); ++c) shape += *c;
    if (!*c) {
      shape += '%';  // a conversion cut off by the end of the text
      break;
    }
    shape += *c;
    shape += ',';
  }
  return shape;
}

}  // namespace

bool SameConversions(const char* format, const char* other) { return ArgumentShape(format) == ArgumentShape(other); }

char* LocalisedText::FoundBlock(const char* text) {
  int32_t size = 0;
  LocText handle = LocTextFind(text, &size);
  // Without a handle the text to use is the program's own.
  if (!handle || size <= 0) return nullptr;
  auto* block = static_cast<char*>(MemAlloc(static_cast<uint32_t>(size), 0));
  if (!block) return nullptr;
  LocTextLoad(block, handle, size);
  block[size - 1] = 0;
  return block;
}

LocalisedText LocalisedText::Found(const char* text) { return LocalisedText(text, FoundBlock(text)); }

LocalisedText LocalisedText::FoundFormat(const char* format) {
  char* block = FoundBlock(format);
  if (block && !SameConversions(format, block)) {
    MemFree(block);
    block = nullptr;
  }
  return LocalisedText(format, block);
}

LocalisedText LocalisedText::Copied(const char* text) {
  int32_t length = LocTextLength(text);
  if (length < 0 || length == INT32_MAX) return LocalisedText(text, nullptr);
  int32_t size = length + 1;
  auto* block = static_cast<char*>(MemAlloc(static_cast<uint32_t>(size), 0));
  if (!block) return LocalisedText(text, nullptr);
  LocTextCopy(block, text, size);
  block[size - 1] = 0;
  return LocalisedText(text, block);
}

LocalisedText::~LocalisedText() {
  if (block_) MemFree(block_);
}
