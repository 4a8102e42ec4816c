#include "support/memory_blocks.h"

#include <windows.h>

// Plain blocks are fixed global blocks; locked blocks are movable, shareable
// blocks that stay locked for their whole life, found again from the pointer.

void* MemAlloc(uint32_t size, uint32_t zeroFlag) {
  return ::GlobalAlloc((zeroFlag & kMemZeroFill) ? GPTR : GMEM_FIXED, size);
}

int MemFree(void* block) {
  if (block) ::GlobalFree(block);
  return 0;
}

void* MemAllocLocked(uint32_t size, uint32_t zeroFlag) {
  UINT flags = GMEM_MOVEABLE | GMEM_SHARE | ((zeroFlag & kMemZeroFill) ? GMEM_ZEROINIT : 0);
  HGLOBAL handle = ::GlobalAlloc(flags, size);
  if (!handle) return nullptr;
  void* block = ::GlobalLock(handle);
  if (!block) ::GlobalFree(handle);
  return block;
}

int MemFreeLocked(void* block) {
  if (!block) return 0;
  HGLOBAL handle = ::GlobalHandle(block);
  if (handle) {
    ::GlobalUnlock(handle);
    ::GlobalFree(handle);
  }
  return 0;
}

void* RecordAlloc(uint32_t size) { return ::LocalAlloc(LPTR, size); }

void RecordFree(void* record) {
  if (record) ::LocalFree(record);
}
