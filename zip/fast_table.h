// Wide decoding tables for the inflater's fast path, built beside the code
// tables of a block from the same entries. One lookup of the first 11 (literal/
// length) or 8 (distance) input bits answers most codes; longer codes take one
// more lookup in a subtable. Each slot also carries what the fast path needs
// next: the literal, or the base and extra bits of a length or distance, so
// that one shift drops a code and its extra bits together.
//
// A slot, 32 bits:
//   bits 0-4    bits to drop: the code length, plus the extra bits of a length or
//               distance; for a subtable pointer, the first level's bits, and in a
//               subtable, the bits of the code after them
//   bits 5-7    0, so that the low 6 bits are the bits to drop
//   bits 8-11   the code length (in a subtable, after the first level); for a
//               subtable pointer, the subtable's width
//   bit 12      end of block
//   bit 13      left to the state machine: a pattern no code has, or a corrupt symbol
//   bit 14      subtable pointer
//   bit 15      literal
//   bits 16-31  the literal, the length or distance base, or the subtable's offset
#pragma once

#include <cstdint>

#include "zip/huffman.h"

constexpr uint32_t kFastLiteralBits = 11;
constexpr uint32_t kFastDistanceBits = 8;
// A first level, plus a subtable of at most 2^(15 - first-level bits) slots for
// every code longer than the first level: enough for any set of lengths that
// CodeTableBuild accepts, complete or not.
constexpr uint32_t kFastLiteralSlots = (1u << kFastLiteralBits) + 288 * (1u << (15 - kFastLiteralBits));
constexpr uint32_t kFastDistanceSlots = (1u << kFastDistanceBits) + 32 * (1u << (15 - kFastDistanceBits));

constexpr uint32_t kFastEndOfBlock = 1u << 12;
constexpr uint32_t kFastSlow = 1u << 13;
constexpr uint32_t kFastSubtable = 1u << 14;
constexpr uint32_t kFastLiteral = 1u << 15;

// Fill `slots` from a built table's entries (at most 288 literal/length or 32
// distance symbols, codes of at most 15 bits).
void BuildFastLiteralTable(const CodeEntry* entries, int32_t count, uint32_t* slots);
void BuildFastDistanceTable(const CodeEntry* entries, int32_t count, uint32_t* slots);
// The distance code of a fixed block: 5 bits for each of the 32 codes.
void BuildFixedFastDistanceTable(uint32_t* slots);
