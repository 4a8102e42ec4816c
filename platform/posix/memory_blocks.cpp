#include "support/memory_blocks.h"

#include <cstdlib>

// Away from Windows both kinds are heap blocks: every block keeps its address
// for its whole life, which is all that "locked" promises the callers.

static void* HeapBlock(uint32_t size, uint32_t zeroFlag) {
  size_t bytes = size ? size : 1;
  return (zeroFlag & kMemZeroFill) ? std::calloc(1, bytes) : std::malloc(bytes);
}

void* MemAlloc(uint32_t size, uint32_t zeroFlag) { return HeapBlock(size, zeroFlag); }

int MemFree(void* block) {
  std::free(block);
  return 0;
}

void* MemAllocLocked(uint32_t size, uint32_t zeroFlag) { return HeapBlock(size, zeroFlag); }

int MemFreeLocked(void* block) {
  std::free(block);
  return 0;
}

void* RecordAlloc(uint32_t size) { return std::calloc(1, size ? size : 1); }

void RecordFree(void* record) { std::free(record); }
