// Canonical Huffman codes (RFC 1951, 3.2.2) from code lengths, and a tree of
// small tables that decodes them a level at a time. The inflater builds one
// table per alphabet of a block and decodes with it; the compressor builds the
// same table from the lengths it chose and reads the codes of its entries.
#pragma once

#include <cstdint>

// A symbol with its code. After CodeTableBuild, `code` holds the canonical code
// reversed over `length` bits: its first bit is bit 0, as Deflate sends it.
struct CodeEntry {
  uint32_t symbol;
  uint32_t code;
  uint8_t length;
};

// One slot of a decoding level. `next` is where the next level starts (0 for a
// leaf); `bits` is the next level's width for a slot that leads on, the code
// length for a leaf, and -1 for a slot that no code reaches.
struct DecodeEntry {
  uint16_t next;
  int8_t bits;
  uint8_t placed;
  uint32_t symbol;
};
static_assert(sizeof(DecodeEntry) == 8);

struct CodeTable {
  int32_t count;         // entries added so far
  int32_t capacity;      // fixed at creation
  CodeEntry* entries;    // sorted by length, then symbol
  DecodeEntry* decode;   // built by CodeTableBuild; null before
  uint16_t rootIndex;    // the entry that describes the first level
};

// Deflate's longest code; longer lengths are refused by CodeTableAdd.
constexpr uint32_t kMaxCodeLength = 15;

// 2^n - 1 for n = 0 to 16: the bits of a level, or the extra bits of a code.
inline constexpr uint32_t kBitMasks[17] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// 0, or -4500 when the record or its entries cannot be allocated (nothing is
// left allocated then); a capacity below 0 is refused the same way.
int32_t CodeTableCreate(int32_t capacity, CodeTable** table);

// 0; a length of 0 adds nothing. -4501 for a null table, a full table or a
// length above kMaxCodeLength. Each symbol is added at most once.
int32_t CodeTableAdd(CodeTable* table, uint32_t symbol, uint32_t length);

// Adds every symbol below `symbols` whose length in `lengths` is not 0, as
// CodeTableAdd would one by one, in one pass: 0, or -4501 for a null table, a
// table without room for them all or a length above kMaxCodeLength (nothing
// is added then).
int32_t CodeTableAddLengths(CodeTable* table, const uint8_t* lengths, uint32_t symbols);

// Assigns the canonical codes and builds `decode`: 0, -1 for lengths whose
// codes do not fit (refused before anything is filled), -4500 when `decode`
// cannot be allocated. A table without entries decodes every input to -1.
int32_t CodeTableBuild(CodeTable* table);

// Decodes the next symbol from `bits` (the first input bit in bit 0), of which
// `validBits` are valid: 0 with the symbol and its code length; n > 0 when at
// least n valid bits are needed; -1 when the bits lead to no code. Nothing is
// consumed: the caller drops `length` bits itself.
int32_t CodeTableDecode(const CodeTable* table, uint32_t bits, int32_t validBits, uint32_t* symbol,
                        uint32_t* length);

// Releases the table stored at `table` and sets the pointer to null.
void CodeTableFree(CodeTable** table);

// The low n bits of value in reverse order; 0 for n = 0.
constexpr uint32_t ReverseBits(uint32_t value, uint32_t n) {
  if (n == 0) return 0;
  value = ((value >> 1) & 0x55555555u) | ((value & 0x55555555u) << 1);
  value = ((value >> 2) & 0x33333333u) | ((value & 0x33333333u) << 2);
  value = ((value >> 4) & 0x0F0F0F0Fu) | ((value & 0x0F0F0F0Fu) << 4);
  value = ((value >> 8) & 0x00FF00FFu) | ((value & 0x00FF00FFu) << 8);
  value = (value >> 16) | (value << 16);
  return value >> (32 - n);
}
