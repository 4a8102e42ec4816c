// The inflater's decoding tables, built straight from a block's code lengths:
// one table per alphabet (literal/length, distance, code lengths) that both
// the fast path and the state machine decode from. One lookup of the first
// 11 (literal/length), 8 (distance) or 7 (code-length) input bits answers
// most codes; a longer code takes one more lookup in a subtable. Each slot
// carries what the fast path needs next: the literal, or the base and extra
// bits of a length or distance, so that one shift drops a code and its extra
// bits together.
//
// A slot, 32 bits:
//   bits 0-4    bits the fast path drops: the code, plus the extra bits of a
//               length or distance; for a pair of literals both codes; for a
//               subtable pointer the first level's bits
//   bit 5       0, so that the low 6 bits are the bits to drop
//   bit 7       left to the state machine: a pattern that no code has, or a
//               corrupt symbol (286, 287, distance codes 30 and 31)
//   bits 8-11   the bits the code needs, counted from the slot's level (in a
//               subtable, after the first level's bits); for a pair the first
//               code's; for a pattern that no code has, the bits after which
//               that is known; for a subtable pointer the subtable's width
//   bit 12      end of block
//   bit 13      subtable pointer
//   bit 14      a pair: a second literal in bits 24-31
//   bit 15      literal
//   bits 16-31  the literal, the length or distance base, the code-length
//               symbol, or the subtable's offset
//
// Incomplete codes are accepted as the engine has always accepted them. A
// pattern that no code has is known as such after as many bits as a tree of
// levels would read, one level per distinct code length on its path (the
// first level as wide as the shortest code, each level below as wide as the
// shortest code below it needs): the state machine answers it only once that
// many bits are in, so that a stream cut there still asks for more input.
#pragma once

#include <cstdint>

constexpr uint32_t kLiteralTableBits = 11;
constexpr uint32_t kDistanceTableBits = 8;
constexpr uint32_t kCodeLenTableBits = 7;

// The slots a table of `symbols` codes longer than its first level can need:
// its first level, and subtables. Every subtable but the last of an incomplete code is filled by
// its codes, and one of width w holds at least w + 1 of them (a code of each
// length from the first level's plus 1 to its own, and one more of its own),
// so its slots are at most 2^w / (w + 1) per code, the most at the widest;
// the last may hold a single code.
constexpr uint32_t TableSlots(uint32_t symbols, uint32_t tableBits) {
  const uint32_t widest = 15 - tableBits;
  return (1u << tableBits) + symbols * (1u << widest) / (widest + 1) + (1u << widest);
}
constexpr uint32_t kLiteralTableSlots = TableSlots(288, kLiteralTableBits);
constexpr uint32_t kDistanceTableSlots = TableSlots(32, kDistanceTableBits);
constexpr uint32_t kCodeLenTableSlots = 1u << kCodeLenTableBits;  // code-length codes have at most 7 bits: no subtable

constexpr uint32_t kSlotLeftToStateMachine = 1u << 7;
constexpr uint32_t kSlotEndOfBlock = 1u << 12;
constexpr uint32_t kSlotSubtable = 1u << 13;
constexpr uint32_t kSlotPair = 1u << 14;
constexpr uint32_t kSlotLiteral = 1u << 15;

constexpr uint32_t SlotDropBits(uint32_t slot) { return slot & 0x1F; }
constexpr uint32_t SlotCodeBits(uint32_t slot) { return (slot >> 8) & 0x0F; }
constexpr uint32_t SlotValue(uint32_t slot) { return slot >> 16; }

// Each builder answers 0, or -1 for lengths whose codes do not fit (the
// table is left unusable then). Lengths are at most 15 (7 for the code-length
// code); a length of 0 gives the symbol no code.
int32_t BuildLiteralTable(const uint8_t* lengths, uint32_t symbols, uint32_t* slots);
int32_t BuildDistanceTable(const uint8_t* lengths, uint32_t symbols, uint32_t* slots);
int32_t BuildCodeLenTable(const uint8_t lengths[19], uint32_t* slots);

// The tables of the fixed literal/length and distance codes of block type 1.
void CopyFixedTables(uint32_t* literalSlots, uint32_t* distanceSlots);

// Whether a literal/length code is worth pairs: whether enough of the first
// level's slots would hold two literals. Pairs help where literal codes are
// short (filtered image rows), and cost more than they give where they are
// long (unfiltered rows, text).
bool LiteralPairsPayOff(const uint8_t* lengths, uint32_t symbols);
// Turns every first-level literal slot whose bits hold a second literal's
// whole code as well into a pair; the lengths are those the table was built
// from.
void AddLiteralPairs(uint32_t* slots, const uint8_t* lengths, uint32_t symbols);

// The slot that the next input bits (the first in bit 0) lead to, past a
// subtable pointer, and how many of those bits it needs: the code's length,
// or for a pattern that no code has, the bits after which that is known.
struct SlotFound {
  uint32_t slot;
  uint32_t bits;
};
inline SlotFound FindSlot(const uint32_t* slots, uint32_t tableBits, uint64_t bits) {
  uint32_t slot = slots[bits & ((1u << tableBits) - 1)];
  if (!(slot & kSlotSubtable)) return {slot, SlotCodeBits(slot)};
  uint32_t below = slots[SlotValue(slot) + ((bits >> tableBits) & ((1u << SlotCodeBits(slot)) - 1))];
  return {below, tableBits + SlotCodeBits(below)};
}
