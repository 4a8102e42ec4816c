#include "zip/fast_table.h"

#include "zip/deflate_format.h"

namespace {

uint32_t SymbolSlot(uint32_t value, uint32_t codeLength, uint32_t extraBits, uint32_t flags) {
  return (value << 16) | flags | (codeLength << 8) | (codeLength + extraBits);
}

uint32_t LiteralSlot(uint32_t symbol, uint32_t codeLength) {
  if (symbol < kEndOfBlock) return SymbolSlot(symbol, codeLength, 0, kFastLiteral);
  if (symbol == kEndOfBlock) return SymbolSlot(0, codeLength, 0, kFastEndOfBlock);
  if (symbol <= kLastLengthSymbol) {
    uint32_t index = symbol - kFirstLengthSymbol;
    return SymbolSlot(kLengthBase[index], codeLength, kLengthExtraBits[index], 0);
  }
  return kFastSlow;  // 286 and 287: corrupt data, for the state machine to answer
}

uint32_t DistanceSlot(uint32_t code, uint32_t codeLength) {
  if (code > kLastDistanceCode) return kFastSlow;
  return SymbolSlot(kDistanceBase[code], codeLength, kDistanceExtraBits[code], 0);
}

// The entries come sorted by length, then symbol: in canonical order the codes
// that share their first `firstBits` bits are consecutive, and the longest of
// them is the last.
template <uint32_t (*SlotOf)(uint32_t, uint32_t)>
void BuildFastTable(const CodeEntry* entries, int32_t count, uint32_t firstBits, uint32_t* slots) {
  const uint32_t firstSize = 1u << firstBits;
  // A complete code fills every slot; only an incomplete one leaves slots
  // that no code reaches, and they must answer kFastSlow.
  uint32_t kraft = 0;
  for (int32_t index = 0; index < count; ++index) kraft += 1u << (kMaxCodeLength - entries[index].length);
  const bool complete = kraft == (1u << kMaxCodeLength);
  if (!complete)
    for (uint32_t slot = 0; slot < firstSize; ++slot) slots[slot] = kFastSlow;
  int32_t index = 0;
  for (; index < count && entries[index].length <= firstBits; ++index) {
    uint32_t slot = SlotOf(entries[index].symbol, entries[index].length);
    for (uint32_t pattern = entries[index].code; pattern < firstSize; pattern += 1u << entries[index].length)
      slots[pattern] = slot;
  }
  uint32_t nextFree = firstSize;
  while (index < count) {
    uint32_t prefix = entries[index].code & kBitMasks[firstBits];
    int32_t runEnd = index + 1;
    while (runEnd < count && (entries[runEnd].code & kBitMasks[firstBits]) == prefix) ++runEnd;
    uint32_t width = entries[runEnd - 1].length - firstBits;
    uint32_t* subtable = slots + nextFree;
    if (!complete)
      for (uint32_t slot = 0; slot < (1u << width); ++slot) subtable[slot] = kFastSlow;
    slots[prefix] = (nextFree << 16) | kFastSubtable | (width << 8) | firstBits;
    // The first-level bits are dropped with the pointer: a subtable's slots
    // drop the rest of the code.
    for (; index < runEnd; ++index) {
      uint32_t slot = SlotOf(entries[index].symbol, entries[index].length - firstBits);
      for (uint32_t pattern = entries[index].code >> firstBits; pattern < (1u << width);
           pattern += 1u << (entries[index].length - firstBits))
        subtable[pattern] = slot;
    }
    nextFree += 1u << width;
  }
}

}  // namespace

void BuildFastLiteralTable(const CodeEntry* entries, int32_t count, uint32_t* slots) {
  BuildFastTable<LiteralSlot>(entries, count, kFastLiteralBits, slots);
}

void BuildFastDistanceTable(const CodeEntry* entries, int32_t count, uint32_t* slots) {
  BuildFastTable<DistanceSlot>(entries, count, kFastDistanceBits, slots);
}

void BuildFixedFastDistanceTable(uint32_t* slots) {
  CodeEntry entries[32];
  for (uint32_t code = 0; code < 32; ++code) entries[code] = {code, ReverseBits(code, 5), 5};
  BuildFastDistanceTable(entries, 32, slots);
}
