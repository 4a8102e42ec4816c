// Canonical Huffman codes and their decoding tables.
//
// The decoding structure is a tree of small tables: the first level is indexed
// by as many bits as the shortest code has, and below a slot whose codes go on,
// the next level by as many more bits as the shortest code below it still
// needs. Every leaf sits exactly as deep as its code is long, so a decoded
// length never exceeds the bits it was decoded from, and every slot that no
// code reaches answers -1. That holds for incomplete codes as well: a lone code
// longer than its level still gets a level of its own below, in which the
// patterns that are not its code lead nowhere.
#include "zip/huffman.h"

#include <cstring>

#include "support/error_codes.h"
#include "support/memory_blocks.h"

namespace {

constexpr int8_t kUnreachable = -1;

// The level of the entries [begin, end), which share their first `prefixBits`
// bits and whose shortest code has `levelBits` bits.
struct Level {
  int32_t begin;
  int32_t end;
  uint32_t prefixBits;
  uint32_t levelBits;
};

// The end of the run of entries from `first` that share their first
// `levelBits` bits (the entries of one prefix are consecutive in canonical
// order).
int32_t PrefixRunEnd(const CodeTable* table, int32_t first, int32_t end, uint32_t levelBits) {
  uint32_t prefix = table->entries[first].code & kBitMasks[levelBits];
  int32_t next = first + 1;
  while (next < end && (table->entries[next].code & kBitMasks[levelBits]) == prefix) ++next;
  return next;
}

// Number of decode entries of a level and of every level below it.
uint32_t LevelSize(const CodeTable* table, const Level& level) {
  uint32_t size = 1u << (level.levelBits - level.prefixBits);
  int32_t index = level.begin;
  while (index < level.end) {
    const CodeEntry& entry = table->entries[index];
    if (entry.length == level.levelBits) {
      ++index;
      continue;
    }
    int32_t runEnd = PrefixRunEnd(table, index, level.end, level.levelBits);
    size += LevelSize(table, {index, runEnd, level.levelBits, entry.length});
    index = runEnd;
  }
  return size;
}

// Fills the level at `base` and, depth first, the levels below it from
// `nextFree` on; answers the index behind the last level filled.
uint32_t FillLevel(CodeTable* table, const Level& level, uint32_t base, uint32_t nextFree) {
  uint32_t width = level.levelBits - level.prefixBits;
  DecodeEntry* slots = table->decode + base;
  for (uint32_t slot = 0; slot < (1u << width); ++slot) slots[slot] = {0, kUnreachable, 0, 0};

  int32_t index = level.begin;
  while (index < level.end) {
    const CodeEntry& entry = table->entries[index];
    // The level's bits, first bit in bit 0: the slot's index as the bits arrive.
    DecodeEntry& slot = slots[(entry.code >> level.prefixBits) & kBitMasks[width]];
    if (entry.length == level.levelBits) {
      slot = {0, static_cast<int8_t>(entry.length), 0, entry.symbol};
      ++index;
      continue;
    }
    int32_t runEnd = PrefixRunEnd(table, index, level.end, level.levelBits);
    uint32_t below = nextFree;
    uint32_t belowWidth = entry.length - level.levelBits;
    slot = {static_cast<uint16_t>(below), static_cast<int8_t>(belowWidth), 0, 0};
    nextFree = FillLevel(table, {index, runEnd, level.levelBits, entry.length}, below, below + (1u << belowWidth));
    index = runEnd;
  }
  return nextFree;
}

}  // namespace

int32_t CodeTableCreate(int32_t capacity, CodeTable** table) {
  if (capacity < 0) return kQelNoMemory;
  auto* created = static_cast<CodeTable*>(MemAlloc(sizeof(CodeTable), kMemZeroFill));
  if (!created) return kQelNoMemory;
  created->entries = static_cast<CodeEntry*>(MemAlloc(static_cast<uint32_t>(capacity) * sizeof(CodeEntry), kMemZeroFill));
  if (!created->entries) {
    MemFree(created);
    return kQelNoMemory;
  }
  created->capacity = capacity;
  *table = created;
  return 0;
}

int32_t CodeTableAdd(CodeTable* table, uint32_t symbol, uint32_t length) {
  if (!table || length > kMaxCodeLength) return kQelNoEngine;
  if (length == 0) return 0;
  if (table->count >= table->capacity) return kQelNoEngine;
  int32_t place = table->count;
  while (place > 0) {
    const CodeEntry& before = table->entries[place - 1];
    if (before.length < length || (before.length == length && before.symbol < symbol)) break;
    table->entries[place] = before;
    --place;
  }
  table->entries[place] = {symbol, 0, static_cast<uint8_t>(length)};
  ++table->count;
  return 0;
}

int32_t CodeTableAddLengths(CodeTable* table, const uint8_t* lengths, uint32_t symbols) {
  if (!table) return kQelNoEngine;
  // Where each length's entries begin once the table's entries and the new
  // ones are merged in order; the table's own entries move up as they must.
  uint32_t added[kMaxCodeLength + 1] = {};
  for (uint32_t symbol = 0; symbol < symbols; ++symbol) {
    if (lengths[symbol] > kMaxCodeLength) return kQelNoEngine;
    ++added[lengths[symbol]];
  }
  uint32_t newEntries = 0;
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length) newEntries += added[length];
  if (newEntries > static_cast<uint32_t>(table->capacity - table->count)) return kQelNoEngine;
  if (table->count > 0) {
    // Not the inflater's case: add one by one, which keeps the merge simple.
    for (uint32_t symbol = 0; symbol < symbols; ++symbol) CodeTableAdd(table, symbol, lengths[symbol]);
    return 0;
  }
  uint32_t next[kMaxCodeLength + 1] = {};
  for (uint32_t length = 2; length <= kMaxCodeLength; ++length) next[length] = next[length - 1] + added[length - 1];
  for (uint32_t symbol = 0; symbol < symbols; ++symbol) {
    uint32_t length = lengths[symbol];
    if (length) table->entries[next[length]++] = {symbol, 0, static_cast<uint8_t>(length)};
  }
  table->count = static_cast<int32_t>(newEntries);
  return 0;
}

int32_t CodeTableBuild(CodeTable* table) {
  if (!table) return kQelNoEngine;

  // Count the codes of each length and refuse an over-subscribed set before
  // anything is written.
  uint32_t lengthCount[kMaxCodeLength + 1] = {};
  for (int32_t index = 0; index < table->count; ++index) ++lengthCount[table->entries[index].length];
  int32_t codesLeft = 1;
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length) {
    codesLeft = codesLeft * 2 - static_cast<int32_t>(lengthCount[length]);
    if (codesLeft < 0) return -1;
  }

  // The first code of each length, RFC 1951's rule; then each entry takes the
  // next code of its length, stored reversed.
  uint32_t nextCode[kMaxCodeLength + 1] = {};
  uint32_t code = 0;
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length) {
    code = (code + lengthCount[length - 1]) << 1;
    nextCode[length] = code;
  }
  for (int32_t index = 0; index < table->count; ++index) {
    CodeEntry& entry = table->entries[index];
    entry.code = ReverseBits(nextCode[entry.length]++, entry.length);
  }

  if (table->decode) {
    MemFree(table->decode);
    table->decode = nullptr;
  }

  // Without codes: one slot that leads nowhere, below a first level of no bits.
  if (table->count == 0) {
    table->decode = static_cast<DecodeEntry*>(MemAlloc(2 * sizeof(DecodeEntry), kMemZeroFill));
    if (!table->decode) return kQelNoMemory;
    table->decode[0] = {0, kUnreachable, 0, 0};
    table->decode[1] = {0, 0, 0, 0};
    table->rootIndex = 1;
    return 0;
  }

  // With codes of at most 15 bits the levels take at most 49150 entries (a
  // level holds at least its shortest code as a leaf; the worst case is a
  // first level of 14 bits over levels of 1), so every index fits 16 bits.
  uint32_t shortest = table->entries[0].length;
  Level first{0, table->count, 0, shortest};
  uint32_t size = LevelSize(table, first);
  auto* decode = static_cast<DecodeEntry*>(MemAlloc((size + 1) * sizeof(DecodeEntry), kMemZeroFill));
  if (!decode) return kQelNoMemory;
  table->decode = decode;
  FillLevel(table, first, 0, 1u << shortest);
  decode[size] = {0, static_cast<int8_t>(shortest), 0, 0};
  table->rootIndex = static_cast<uint16_t>(size);
  return 0;
}

int32_t CodeTableDecode(const CodeTable* table, uint32_t bits, int32_t validBits, uint32_t* symbol,
                        uint32_t* length) {
  if (!table || !table->decode) return -1;
  const DecodeEntry* entry = &table->decode[table->rootIndex];
  int32_t needed = 0;
  for (;;) {
    uint32_t width = static_cast<uint32_t>(entry->bits);
    needed += entry->bits;
    if (needed > validBits) return needed;
    const DecodeEntry* slot = &table->decode[(bits & kBitMasks[width]) + entry->next];
    if (slot->next == 0) {
      if (slot->bits == kUnreachable) return -1;
      *symbol = slot->symbol;
      *length = static_cast<uint32_t>(slot->bits);
      return 0;
    }
    bits >>= width;
    entry = slot;
  }
}

void CodeTableFree(CodeTable** table) {
  if (!table || !*table) return;
  MemFree((*table)->entries);
  MemFree((*table)->decode);
  MemFree(*table);
  *table = nullptr;
}
