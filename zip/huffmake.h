// The compressor's Huffman side and its bit output. A FrequencyTable counts
// the symbols of one block for one alphabet; BuildLengths turns the counts
// into code lengths and has the code table build the canonical codes. Beside
// it: the sizes of a dynamic block header, the run coder of code lengths, and
// the bit writer that stores bits into the caller's output buffer.
#pragma once

#include <cstdint>

#include "zip/deflate_format.h"
#include "zip/huffman.h"

struct DeflateStream;

// Alphabets of a block: literal/length (0..255 literals, 256 end of block,
// 257..285 lengths, 286 never counted), distance (0..29 used) and code lengths
// (0..15 lengths, 16, 17, 18 repeat codes).
constexpr uint16_t kLitLenSymbols = 287;
constexpr uint16_t kDistSymbols = 33;
constexpr uint16_t kCodeLenSymbols = 19;
constexpr uint16_t kMaxAlphabet = 288;

// Literal/length and distance codes have at most kMaxCodeLength bits (15);
// code-length codes at most 7, since their lengths are sent in 3 bits.
constexpr uint32_t kMaxCodeLenLength = 7;

struct SymbolRecord {
  uint16_t frequency;  // occurrences in the block
  uint32_t weight;     // during construction: total frequency of the group this record stands for
  uint16_t group;      // the symbol's group; 0 for a symbol that did not occur
  uint16_t height;     // during construction: height of the subtree of the group this record stands for
  uint8_t length;      // code length; 0 = no code
  uint16_t code;       // the code, bit-reversed, copied from the code table so that a lookup is direct
};

struct FrequencyTable {
  SymbolRecord* records;  // symbolCount records
  uint16_t symbolCount;
  uint32_t total;         // counts made; 0 means no symbol occurred
  CodeTable* codes;       // built by BuildLengths from the lengths; null before, and for a table without counts
};

// 0, or -4500 (nothing stored); -4501 for an alphabet of 0 or more than 288 symbols.
int32_t FreqCreate(FrequencyTable** table, uint16_t symbolCount);
void FreqFree(FrequencyTable** table);

inline void FreqCount(FrequencyTable* table, uint32_t symbol) {
  table->records[symbol].frequency += 1;
  table->total += 1;
}

// The same as FreqCount counts[symbol] times for every symbol of the table.
void FreqAddCounts(FrequencyTable* table, const uint32_t* counts);

// Code lengths by Huffman's construction, limited (1) to 7 bits for the
// code-length alphabet or unlimited (0); where that construction fails the
// limit or gives a length above 15, a length-limited construction gives a
// complete code within the limit instead. Then the canonical codes.
// 0, or -4500 when the code table cannot be built; 0 and no code table when
// no symbol was counted.
int32_t BuildLengths(FrequencyTable* table, int32_t limited);

// Optimal code lengths of at most limit bits, by package-merge, for the
// symbols counted in the table (at least two, at most 2^limit of them): a
// complete code. BuildLengths turns to it where Huffman's construction fails
// its limit. Only the lengths are set.
void PackageMergeLengths(FrequencyTable* table, int32_t limit);

// The same over plain counts: lengths of at most limit bits for the
// symbolCount symbols, 0 for those not counted.
void PackageMerge(const uint32_t* counts, uint32_t symbolCount, int32_t limit, uint8_t* lengths);

// The compression levels' codes: optimal lengths of at most limit bits for
// the counted symbols (package-merge), one bit for a single one, none when
// nothing was counted.
void OptimalLengths(const uint32_t* counts, uint32_t symbolCount, int32_t limit, uint8_t* lengths);

// Gives the table's symbols these lengths and their canonical codes
// (bit-reversed), for the header writer and CodeLookup. The lengths make a
// code no longer than 15 bits; the code is that of codeSymbols lengths, which
// may be more than the table has (the fixed literal/length code has 288).
// `total` becomes the number of the table's symbols with a code.
void FreqSetLengths(FrequencyTable* table, const uint8_t* lengths, uint32_t codeSymbols);

// The height a group may have and still be picked, with n groups left.
int32_t HeightLimit(int32_t groups);

// 0 with the symbol's code (bit-reversed, ready for PutBits) and length; -1
// with length 0 when the symbol has no code.
inline int32_t CodeLookup(const FrequencyTable* table, uint32_t symbol, uint32_t* code, uint32_t* length) {
  const SymbolRecord& record = table->records[symbol];
  *code = record.code;
  *length = record.length;
  return record.length ? 0 : -1;
}

// Header counts, from the lengths BuildLengths chose.
uint16_t LitLenLengthsSent(const FrequencyTable* litLen);      // hlit: 257..286
uint16_t DistLengthsSent(const FrequencyTable* dist);          // hdist: 1..32
uint16_t CodeLenLengthsSent(const FrequencyTable* codeLen);    // hclen: 4..19

// Extra bits after the repeat codes 16, 17 and 18.
inline uint32_t RepeatExtraBits(uint32_t symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : 7; }

// The next code-length symbol over the first count lengths of the table, from
// *position on: 1 with the symbol (and the repeat's extra value), *position
// moved past what it covers; 0 when *position has reached count.
int32_t NextLengthCode(const FrequencyTable* table, uint32_t* position, uint32_t count, uint32_t* symbol,
                       uint32_t* extra);

// Puts the low bits of value (nothing above them) into the bit buffer and
// stores its whole bytes: 0, or 2 as soon as a stored byte fills the output
// (the bits after it wait in the buffer).
int32_t PutBits(DeflateStream* stream, uint32_t value, uint32_t bits);
// Stores what is left in the bit buffer, padded with zero bits to a byte: 0,
// or 2 when a stored byte fills the output (a later call stores the rest).
int32_t AlignBits(DeflateStream* stream);
