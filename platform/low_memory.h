// Memory at an address that a positive 32-bit value can carry: for texts whose
// address travels in a 32-bit argument or tag, as the base URL of the stream
// functions' fourth argument (tag 2324) does. Every address fits on win32; on
// 64-bit Linux the block comes from the lowest 2 GiB of the address space.
#pragma once

#include <cstddef>

namespace platform {

// A block of at least size bytes, zero-filled, or null.
void* LowMemoryAlloc(size_t size);
// Releases a block of LowMemoryAlloc, given the same size.
void LowMemoryFree(void* block, size_t size);

}  // namespace platform
