/*
 * Formats through vsnprintf, which answers the length the whole text needs, and returns the length
 * actually kept.
 */
#include "platform/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace platform {

int FormatText(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return 0;
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  if (length < 0) {
    buffer[0] = 0;
    return 0;
  }
  // With size 5, a text of 7 characters returns 4.
  return static_cast<size_t>(length) < size ? length : static_cast<int>(size - 1);
}

}  // namespace platform
