#include "support/spare_blocks.h"

#include <cstring>

#include "support/memory_blocks.h"

namespace {

// The kinds are static objects, made before any page opens.
SpareBlocks* everyKind = nullptr;

}  // namespace

SpareBlocks::SpareBlocks(uint32_t size, int kept, Kind kind)
    : size_(size), kept_(kept < 1 ? 1 : kept > kMostKept ? kMostKept : kept), kind_(kind), next_(everyKind) {
  everyKind = this;
}

SpareBlocks::~SpareBlocks() { Release(); }

void* SpareBlocks::Take() {
  for (int i = 0; i < kept_; ++i) {
    if (void* block = blocks_[i].exchange(nullptr, std::memory_order_acquire)) {
      if (kind_ == Kind::kRecords) std::memset(block, 0, size_);
      return block;
    }
  }
  return kind_ == Kind::kRecords ? RecordAlloc(size_) : MemAlloc(size_, 0);
}

void SpareBlocks::Free(void* block) const {
  if (kind_ == Kind::kRecords)
    RecordFree(block);
  else
    MemFree(block);
}

void SpareBlocks::Give(void* block) {
  if (!block) return;
  for (int i = 0; i < kept_; ++i) {
    void* empty = nullptr;
    if (blocks_[i].compare_exchange_strong(empty, block, std::memory_order_release)) return;
  }
  Free(block);
}

void SpareBlocks::Release() {
  for (std::atomic<void*>& block : blocks_)
    if (void* kept = block.exchange(nullptr)) Free(kept);
}

void ReleaseSpareBlocks() {
  for (SpareBlocks* kind = everyKind; kind; kind = kind->next_) kind->Release();
}
