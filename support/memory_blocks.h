// Memory blocks: plain ones for nearly every buffer of the driver, locked ones
// for the compressor's two large buffers. Each kind is released only by its own
// operation. Only bit 0 of the zero flag counts: 1 asks for zero-filled bytes.
#pragma once

#include <cstdint>

void* MemAlloc(uint32_t size, uint32_t zeroFlag);
int MemFree(void* block);
void* MemAllocLocked(uint32_t size, uint32_t zeroFlag);
int MemFreeLocked(void* block);

// Zero-filled records (instances, pages, stream records) from the local heap.
void* RecordAlloc(uint32_t size);
void RecordFree(void* record);

constexpr uint32_t kMemZeroFill = 1;
