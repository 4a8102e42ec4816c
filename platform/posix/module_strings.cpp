/*
 * Looks up a module's string by number in the .qel_strings section of its file, which is read from
 * disk on each call. ModuleFileName gives the path, ReadFileSection the bytes and
 * FindResourceEntry the value.
 */
#include "platform/module_strings.h"

#include <limits.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/resource_section.h"

namespace platform {

int ModuleString(Module* module, uint32_t id, char* buffer, int size) {
  if (!module || !buffer || size <= 0) return 0;
  buffer[0] = 0;
  char path[PATH_MAX];
  std::vector<uint8_t> table;
  if (!ModuleFileName(module, path, sizeof path) || !ReadFileSection(path, ".qel_strings", &table)) return 0;
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  if (!FindResourceEntry(table.data(), table.size(), std::to_string(id), &value, &length)) return 0;
  // A stored "abc" with its terminator has length 4 but textLength 3; a buffer of size 3 cuts that
  // to 2 and keeps room for the final zero.
  const void* terminator = std::memchr(value, 0, length);
  size_t textLength = terminator ? static_cast<const uint8_t*>(terminator) - value : length;
  if (textLength > static_cast<size_t>(size - 1)) textLength = static_cast<size_t>(size - 1);
  std::memcpy(buffer, value, textLength);
  buffer[textLength] = 0;
  return static_cast<int>(textLength);
}

}  // namespace platform
