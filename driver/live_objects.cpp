// The record is a hash set of addresses: open addressing with linear probing
// in a power-of-two table at most half full, each slot an address with a mark
// of its kind in the low bits (records are at least 8-byte aligned).
//
// It is the one piece of state that every instance of the process touches
// while it runs, and instances on different threads make and free their
// documents and pages at the same time, so it is guarded; the driver keeps no
// other guard. One word does it, as a sequence lock: a change (an object made
// or released) takes the version from even to odd, which also keeps other
// changes out, and back to even when done. Lookups, one at the start of every
// operation, take nothing: they read the version, probe, and probe again when
// the version was odd or has moved. A removal shifts the entries after it
// back rather than leaving a mark, so the table never fills with removed
// slots; it only grows, and keeps the tables it outgrew (all together no
// larger than the current one), since a lookup may still be probing one.

#include "driver/live_objects.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kDocumentMark = 2;
constexpr uintptr_t kPageMark = 4;
constexpr uintptr_t kAlignmentBits = 7;
constexpr uint32_t kFirstBits = 4;  // 16 slots

struct Table {
  explicit Table(uint32_t bits) : bits(bits), slots(new std::atomic<uintptr_t>[size_t{1} << bits]) {
    for (size_t i = 0; i < Size(); ++i) slots[i].store(kEmpty, std::memory_order_relaxed);
  }
  size_t Size() const { return size_t{1} << bits; }
  size_t Mask() const { return Size() - 1; }
  // Where the probe for value starts: the high bits of a multiplicative hash.
  size_t Home(uintptr_t value) const {
    return static_cast<size_t>((uint64_t{value >> 3} * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  }
  size_t FirstEmptyFrom(size_t i) const {
    while (slots[i].load(std::memory_order_relaxed) != kEmpty) i = (i + 1) & Mask();
    return i;
  }

  const uint32_t bits;
  const std::unique_ptr<std::atomic<uintptr_t>[]> slots;
};

class LiveObjects {
 public:
  bool Add(uintptr_t value) {
    BeginChange();
    Table* table = table_.load(std::memory_order_relaxed);
    if (!table || (live_ + 1) * 2 > table->Size()) table = Grow(table);
    if (table) {
      table->slots[table->FirstEmptyFrom(table->Home(value))].store(value, std::memory_order_relaxed);
      ++live_;
    }
    EndChange();
    return table != nullptr;
  }

  void Remove(uintptr_t value) {
    BeginChange();
    Table* table = table_.load(std::memory_order_relaxed);
    size_t hole = table ? table->Home(value) : 0;
    uintptr_t slot = kEmpty;
    while (table && (slot = table->slots[hole].load(std::memory_order_relaxed)) != value && slot != kEmpty)
      hole = (hole + 1) & table->Mask();
    if (table && slot == value) {
      // Entries after the hole whose probe passes through it move back into it.
      for (size_t next = hole;;) {
        next = (next + 1) & table->Mask();
        const uintptr_t moving = table->slots[next].load(std::memory_order_relaxed);
        if (moving == kEmpty) break;
        const size_t home = table->Home(moving);
        const bool homeAfterHole = hole <= next ? hole < home && home <= next : hole < home || home <= next;
        if (homeAfterHole) continue;
        table->slots[hole].store(moving, std::memory_order_relaxed);
        hole = next;
      }
      table->slots[hole].store(kEmpty, std::memory_order_relaxed);
      --live_;
    }
    EndChange();
  }

  bool Holds(uintptr_t value) const {
    for (;;) {
      const uint32_t before = version_.load(std::memory_order_acquire);
      if (before & 1) {
        std::this_thread::yield();
        continue;
      }
      bool found = false;
      if (const Table* table = table_.load(std::memory_order_acquire)) {
        // Bounded, since a change under way may leave no empty slot in view.
        size_t i = table->Home(value);
        for (size_t probes = 0; probes < table->Size(); ++probes, i = (i + 1) & table->Mask()) {
          const uintptr_t slot = table->slots[i].load(std::memory_order_relaxed);
          found = slot == value;
          if (found || slot == kEmpty) break;
        }
      }
      std::atomic_thread_fence(std::memory_order_acquire);
      if (version_.load(std::memory_order_relaxed) == before) return found;
    }
  }

 private:
  void BeginChange() {
    for (;;) {
      uint32_t even = version_.load(std::memory_order_relaxed);
      if (!(even & 1) && version_.compare_exchange_weak(even, even + 1, std::memory_order_acquire)) break;
      std::this_thread::yield();
    }
    std::atomic_thread_fence(std::memory_order_release);
  }
  void EndChange() { version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // A table twice the size with every entry of the current one, put in its
  // place; null when there is no memory.
  Table* Grow(const Table* table) {
    Table* bigger = nullptr;
    try {
      tables_.push_back(std::make_unique<Table>(table ? table->bits + 1 : kFirstBits));
      bigger = tables_.back().get();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    for (size_t i = 0; table && i < table->Size(); ++i) {
      const uintptr_t slot = table->slots[i].load(std::memory_order_relaxed);
      if (slot != kEmpty) bigger->slots[bigger->FirstEmptyFrom(bigger->Home(slot))].store(slot, std::memory_order_relaxed);
    }
    table_.store(bigger, std::memory_order_release);
    return bigger;
  }

  std::atomic<uint32_t> version_{0};            // odd while a change is under way
  std::atomic<Table*> table_{nullptr};
  std::vector<std::unique_ptr<Table>> tables_;  // every table made, the current one last
  size_t live_ = 0;
};

// Constant-initialised: there before any constructor of the process runs,
// and a lookup pays no check that it is.
constinit LiveObjects record;

uintptr_t Marked(const void* object, uintptr_t mark) { return reinterpret_cast<uintptr_t>(object) | mark; }

bool Add(const void* object, uintptr_t mark) {
  // The heaps the records come from align them to 8 bytes at least.
  if ((reinterpret_cast<uintptr_t>(object) & kAlignmentBits) != 0) return false;
  return record.Add(Marked(object, mark));
}

bool Holds(const void* object, uintptr_t mark) {
  const auto address = reinterpret_cast<uintptr_t>(object);
  // Null, and an address inside a record, are no object of the driver's.
  if (address == 0 || (address & kAlignmentBits) != 0) return false;
  return record.Holds(address | mark);
}

}  // namespace

bool RecordLiveDocument(const PngDocument* doc) { return Add(doc, kDocumentMark); }
bool RecordLivePage(const PngPage* page) { return Add(page, kPageMark); }
void ForgetLiveDocument(const PngDocument* doc) { record.Remove(Marked(doc, kDocumentMark)); }
void ForgetLivePage(const PngPage* page) { record.Remove(Marked(page, kPageMark)); }
bool IsLiveDocument(const PngDocument* doc) { return Holds(doc, kDocumentMark); }
bool IsLivePage(const PngPage* page) { return Holds(page, kPageMark); }
