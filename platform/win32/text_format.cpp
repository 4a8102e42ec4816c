#include "platform/text_format.h"

#include <windows.h>

#include <cstdarg>
#include <cstring>

namespace platform {

int FormatText(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return 0;
  // wsprintfA writes at most 1024 bytes and knows no other bound, so it writes
  // here first and the result is cut to the caller's buffer.
  char whole[1025];
  va_list args;
  va_start(args, format);
  int length = ::wvsprintfA(whole, format, args);
  va_end(args);
  if (length < 0) length = 0;
  whole[sizeof whole - 1] = 0;
  size_t placed = static_cast<size_t>(length) < size - 1 ? static_cast<size_t>(length) : size - 1;
  std::memcpy(buffer, whole, placed);
  buffer[placed] = 0;
  return static_cast<int>(placed);
}

}  // namespace platform
