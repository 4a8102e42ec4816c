// The inflater's decoding tables, built straight from a block's code lengths:
// one table per alphabet (literal/length, distance, code lengths) that both
// the fast path and the state machine decode from. One lookup of the first
// 12 (literal/length), 8 (distance) or 7 (code-length) input bits answers
// most codes; a longer code takes one more lookup in a subtable. Each slot
// carries what the fast path needs next: the literals, or the base and extra
// bits of a length or distance, so that one shift drops the slot's codes and
// extra bits together.
//
// Where a block's codes are short, a first-level literal/length slot holds a
// run of symbols whose codes all lie within its 12 bits (AddLiteralRuns): up
// to three literals, or a literal and a length without extra bits. Most
// lookups of filtered image data then give two or three bytes.
//
// A slot, 32 bits:
//   bits 0-4    bits the fast path drops: the codes, plus the extra bits of a
//               length or distance; for a subtable pointer the first level's
//               bits
//   bit 5       0, so that the low 6 bits are the bits to drop
//   bits 6-7    literal slots: how many literals (1 to 3); 0 in every other
//   Literal slots:
//   bits 8-31   the literals, the first in bits 8-15
//   Every other slot:
//   bits 8-11   the bits the code needs, counted from the slot's level (in a
//               subtable, after the first level's bits): for a length those
//               before its extra bits, a leading literal's code included;
//               for a pattern that no code has, the bits after which that is
//               known; for a subtable pointer the subtable's width
//   bit 12      end of block
//   bit 13      subtable pointer
//   bit 14      left to the state machine: a pattern that no code has, or a
//               corrupt symbol (286, 287, distance codes 30 and 31)
//   bit 15      a length slot whose length follows a literal (in bits 24-31);
//               such a length has no extra bits
//   bits 16-31  the distance base, the code-length symbol or the subtable's
//               offset; for a length, its base less 3 in bits 16-23
//
// The state machine takes a run's first symbol alone: its code's bits are the
// block's length of that literal.
//
// Incomplete codes are accepted as the engine has always accepted them. A
// pattern that no code has is known as such after as many bits as a tree of
// levels would read, one level per distinct code length on its path (the
// first level as wide as the shortest code, each level below as wide as the
// shortest code below it needs): the state machine answers it only once that
// many bits are in, so that a stream cut there still asks for more input.
#pragma once

#include <cstdint>

constexpr uint32_t kLiteralTableBits = 12;
// The first level of the fixed code's table, which holds every fixed code,
// and of a block's table while it has too little input ahead to pay for the
// wider one (inflate.cpp).
constexpr uint32_t kNarrowLiteralTableBits = 9;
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
constexpr uint32_t kLiteralTableSlots =
    TableSlots(288, kLiteralTableBits) > TableSlots(288, kNarrowLiteralTableBits) ? TableSlots(288, kLiteralTableBits)
                                                                                 : TableSlots(288, kNarrowLiteralTableBits);
constexpr uint32_t kDistanceTableSlots = TableSlots(32, kDistanceTableBits);
constexpr uint32_t kCodeLenTableSlots = 1u << kCodeLenTableBits;  // code-length codes have at most 7 bits: no subtable

constexpr uint32_t kSlotLiteralCount = 3u << 6;
constexpr uint32_t kSlotEndOfBlock = 1u << 12;
constexpr uint32_t kSlotSubtable = 1u << 13;
constexpr uint32_t kSlotLeftToStateMachine = 1u << 14;
constexpr uint32_t kSlotLeadingLiteral = 1u << 15;

// The flags of bits 12-15, which slots other than literal slots have (a
// literal slot's second byte is a literal).
constexpr uint32_t SlotFlags(uint32_t slot) { return (slot & kSlotLiteralCount) ? 0 : slot & 0xF000; }
constexpr uint32_t SlotDropBits(uint32_t slot) { return slot & 0x1F; }
constexpr uint32_t SlotLiterals(uint32_t slot) { return (slot >> 6) & 3; }
constexpr uint32_t SlotFirstLiteral(uint32_t slot) { return (slot >> 8) & 0xFF; }
constexpr uint32_t SlotLeadingLiteral(uint32_t slot) { return slot >> 24; }
constexpr uint32_t SlotCodeBits(uint32_t slot) { return (slot >> 8) & 0x0F; }
constexpr uint32_t SlotValue(uint32_t slot) { return slot >> 16; }
constexpr uint32_t SlotLengthBase(uint32_t slot) { return ((slot >> 16) & 0xFF) + 3; }
// Whether the slot's first symbol is a literal taken alone by the state
// machine: the first of several, or one before a length.
constexpr bool SlotIsRun(uint32_t slot) { return SlotLiterals(slot) > 1 || (SlotFlags(slot) & kSlotLeadingLiteral); }
// The first literal of a literal slot or of a length slot that has one.
constexpr uint32_t SlotRunFirstLiteral(uint32_t slot) {
  return (slot & kSlotLiteralCount) ? SlotFirstLiteral(slot) : SlotLeadingLiteral(slot);
}

// Each builder answers 0, or -1 for lengths whose codes do not fit (the
// table is left unusable then). Lengths are at most 15 (7 for the code-length
// code); a length of 0 gives the symbol no code.
int32_t BuildLiteralTable(const uint8_t* lengths, uint32_t symbols, uint32_t tableBits, uint32_t* slots);
int32_t BuildDistanceTable(const uint8_t* lengths, uint32_t symbols, uint32_t* slots);
int32_t BuildCodeLenTable(const uint8_t lengths[19], uint32_t* slots);

// The tables of the fixed literal/length and distance codes of block type 1,
// the literal/length one kNarrowLiteralTableBits wide.
void CopyFixedTables(uint32_t* literalSlots, uint32_t* distanceSlots);

// Whether a literal/length code is worth runs: whether enough of the first
// level's slots would hold more than one symbol. Runs help where literal codes
// are short (filtered image rows) or short lengths follow literals; they cost
// more than they give where every code is long (text).
bool LiteralRunsPayOff(const uint8_t* lengths, uint32_t symbols);
// Turns every first-level slot of a literal whose bits hold the whole codes of
// one or two further literals, or of a length without extra bits, into a run;
// the lengths are those the table was built from.
void AddLiteralRuns(uint32_t* slots, const uint8_t* lengths, uint32_t symbols);

// The bits a slot's code needs, counted from its level: a lone literal's
// code, or the bits of any other slot's code (a run's first symbol aside).
constexpr uint32_t SlotNeededBits(uint32_t slot) {
  return (slot & kSlotLiteralCount) ? SlotDropBits(slot) : SlotCodeBits(slot);
}

// The slot that the next input bits (the first in bit 0) lead to, past a
// subtable pointer, and how many of those bits it needs: the code's length,
// or for a pattern that no code has, the bits after which that is known. A
// run's first literal needs its own code's length, which the caller knows.
struct SlotFound {
  uint32_t slot;
  uint32_t bits;
};
inline SlotFound FindSlot(const uint32_t* slots, uint32_t tableBits, uint64_t bits) {
  uint32_t slot = slots[bits & ((1u << tableBits) - 1)];
  if (!(SlotFlags(slot) & kSlotSubtable)) return {slot, SlotNeededBits(slot)};
  uint32_t below = slots[SlotValue(slot) + ((bits >> tableBits) & ((1u << SlotCodeBits(slot)) - 1))];
  return {below, tableBits + SlotNeededBits(below)};
}
