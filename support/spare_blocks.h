// Blocks kept between their uses: blocks that every page takes and gives
// back (the inflate engine, the page's two 8192-byte buffers, the page's
// record) go to the next page rather than to the heap, since a small image would otherwise pay more
// for the heap's work on them than for decoding its rows (glibc consolidates
// its free lists whenever a free leaves 64 KiB or more in one piece, and may
// give the top of the heap back to the system and fault it in again at the
// next page). At most two blocks of each kind are kept, whatever the number
// of threads: one given back while the kind keeps as many goes to the heap.
// The kept blocks are freed when the module is unloaded.
#pragma once

#include <atomic>
#include <cstdint>

class SpareBlocks {
 public:
  static constexpr int kMostKept = 2;

  // Plain blocks (MemAlloc, not zero-filled), or records (RecordAlloc,
  // zero-filled each time they are taken).
  enum class Kind { kBlocks, kRecords };

  // Blocks of `size` bytes, of which up to `kept` (1 or kMostKept) are kept.
  // Made once, as a static object of the module that uses them.
  SpareBlocks(uint32_t size, int kept, Kind kind = Kind::kBlocks);
  ~SpareBlocks();
  SpareBlocks(const SpareBlocks&) = delete;
  SpareBlocks& operator=(const SpareBlocks&) = delete;

  // A kept block, or a new one; null when memory runs out.
  void* Take();
  // Keeps a block that Take gave, or frees it when as many are kept already.
  // Null is let be.
  void Give(void* block);

 private:
  friend void ReleaseSpareBlocks();
  void Release();
  void Free(void* block) const;

  const uint32_t size_;
  const int kept_;
  const Kind kind_;
  std::atomic<void*> blocks_[kMostKept] = {};
  SpareBlocks* next_;  // every kind, for ReleaseSpareBlocks
};

// Frees every kept block of every kind, so that a count of the blocks the
// driver holds, or a campaign that refuses each allocation in turn, sees
// each page make its own. While no page is open or closing.
void ReleaseSpareBlocks();
