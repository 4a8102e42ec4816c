/*
 * Maps anonymous memory that lies wholly below 2 GiB, or returns null.
 */
#include "platform/low_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* LowMemoryAlloc(size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_32BIT)
  flags |= MAP_32BIT;  // x86_64: the first 2 GiB
#endif
  void* block = mmap(nullptr, size ? size : 1, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  // The size is tested first so that INT32_MAX - size cannot wrap around.
  if (size > INT32_MAX || reinterpret_cast<uintptr_t>(block) > INT32_MAX - size) {
    munmap(block, size ? size : 1);
    return nullptr;
  }
  return block;
}

void LowMemoryFree(void* block, size_t size) {
  // Needs the size given to LowMemoryAlloc; 0 stands for 1 in both.
  if (block) munmap(block, size ? size : 1);
}

}  // namespace platform
