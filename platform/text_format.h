// Formatting a short text for the user (wsprintfA on win32): %d, %u, %x, %s
// and %c with the usual flags and widths. The result is always terminated and
// cut to the buffer, which wsprintfA alone does not promise.
#pragma once

#include <cstddef>

namespace platform {

// The length of the text placed in buffer, without its terminator.
int FormatText(char* buffer, size_t size, const char* format, ...);

}  // namespace platform
