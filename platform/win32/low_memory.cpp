#include "platform/low_memory.h"

#include <windows.h>

namespace platform {

// A 32-bit process without the large-address flag has only addresses below
// 2 GiB.
void* LowMemoryAlloc(size_t size) {
  return ::VirtualAlloc(nullptr, size ? size : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void LowMemoryFree(void* block, size_t) {
  if (block) ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace platform
