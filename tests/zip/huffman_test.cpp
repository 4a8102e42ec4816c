// Canonical codes and their decoding tables, checked against RFC 1951's example,
// the fixed code, and a brute-force prefix match over every bit pattern.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/error_codes.h"
#include "zip/huffman.h"

namespace {

// A built table from lengths indexed by symbol (0 = no code); freed with the test.
class Table {
 public:
  // Adds each symbol in turn, including those of length 0, which CodeTableAdd accepts without
  // making an entry. The build result is kept and not checked here, because some tests expect the
  // build to refuse the lengths.
  explicit Table(const std::vector<uint32_t>& lengths) {
    EXPECT_EQ(CodeTableCreate(static_cast<int32_t>(lengths.size()), &table_), 0);
    for (uint32_t symbol = 0; symbol < lengths.size(); ++symbol)
      EXPECT_EQ(CodeTableAdd(table_, symbol, lengths[symbol]), 0);
    buildResult_ = CodeTableBuild(table_);
  }
  ~Table() { CodeTableFree(&table_); }
  // A copy would hold the same pointer, and both destructors would free it.
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  CodeTable* get() const { return table_; }
  int32_t buildResult() const { return buildResult_; }

 private:
  CodeTable* table_ = nullptr;
  int32_t buildResult_ = 0;
};

// The lengths of the fixed literal/length code: 152 symbols of 8 bits, 112 of 9 and 24 of 7.
// Together they fill the code space: 152/256 + 112/512 + 24/128 = 1.
std::vector<uint32_t> FixedLiteralLengths() {
  std::vector<uint32_t> lengths(288);
  for (int symbol = 0; symbol < 288; ++symbol)
    lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
  return lengths;
}

// RFC 1951's rule, written out on its own: the codes by symbol, each reversed
// so that its first bit is bit 0.
std::vector<uint32_t> ReferenceCodes(const std::vector<uint32_t>& lengths) {
  std::vector<uint32_t> codes(lengths.size());
  uint32_t code = 0;
  for (uint32_t length = 1; length <= 15; ++length) {
    // Within one length the codes are handed out in symbol order. For the lengths 2, 1, 3, 3
    // symbol 1 takes 0, then symbol 0 takes 10, then symbols 2 and 3 take 110 and 111.
    for (uint32_t symbol = 0; symbol < lengths.size(); ++symbol) {
      if (lengths[symbol] != length) continue;
      uint32_t reversed = 0;
      for (uint32_t bit = 0; bit < length; ++bit) reversed |= ((code >> bit) & 1) << (length - 1 - bit);
      codes[symbol] = reversed;
      ++code;
    }
    // The shift is needed for lengths without symbols too: with the lengths 1 and 15 the code 1 is
    // shifted 14 times and becomes 1 followed by 14 zeros.
    code <<= 1;
  }
  return codes;
}

// A result of 0 means that a code was found, a positive one is the number of bits needed before
// decoding can go on, and -1 means that no code begins with these bits.
struct Decoded {
  int32_t result;
  uint32_t symbol;
  uint32_t length;
};

Decoded Decode(const CodeTable* table, uint32_t bits, int32_t validBits) {
  // The fields start at a value that no symbol or length has, so one that was left unwritten
  // cannot pass for a right answer.
  Decoded decoded{0, 0xFFFFFFFF, 0xFFFFFFFF};
  decoded.result = CodeTableDecode(table, bits, validBits, &decoded.symbol, &decoded.length);
  return decoded;
}

// Every 15-bit pattern decodes to the one code that is its prefix, or to -1
// when none is; and with fewer valid bits a table never answers a code longer
// than the bits it was given.
void ExpectDecodesLikePrefixMatch(const std::vector<uint32_t>& lengths) {
  Table table(lengths);
  ASSERT_EQ(table.buildResult(), 0);
  std::vector<uint32_t> codes = ReferenceCodes(lengths);
  for (uint32_t pattern = 0; pattern < (1u << 15); ++pattern) {
    int32_t expected = -1;
    // Codes are stored with their first bit lowest, so the low bits of the pattern are compared.
    // No code is the prefix of another, so at most one symbol matches.
    for (uint32_t symbol = 0; symbol < lengths.size(); ++symbol)
      if (lengths[symbol] && (pattern & ((1u << lengths[symbol]) - 1)) == codes[symbol]) expected = symbol;
    Decoded decoded = Decode(table.get(), pattern, 15);
    if (expected < 0) {
      ASSERT_EQ(decoded.result, -1) << "pattern " << pattern;
    } else {
      ASSERT_EQ(decoded.result, 0) << "pattern " << pattern;
      ASSERT_EQ(decoded.symbol, static_cast<uint32_t>(expected)) << "pattern " << pattern;
      ASSERT_EQ(decoded.length, lengths[expected]) << "pattern " << pattern;
    }
    for (int32_t valid = 0; valid < 15; ++valid) {
      // The bits beyond the valid ones are cleared, so an answer that made use of them would show
      // up as wrong.
      uint32_t given = pattern & ((1u << valid) - 1);
      Decoded partial = Decode(table.get(), given, valid);
      if (partial.result > 0) {
        // The table must ask for more bits than it was given; a caller that fetches just what is
        // asked for would otherwise never get further.
        ASSERT_GT(partial.result, valid);
      } else if (partial.result == 0) {
        ASSERT_LE(static_cast<int32_t>(partial.length), valid) << "pattern " << pattern;
        // More bits must not change an answer once given, since a code is complete as soon as its
        // last bit is there.
        ASSERT_EQ(partial.symbol, decoded.symbol);
      } else {
        // An early -1 is right only if no longer input could decode. The outer loop goes through
        // every continuation of these bits, so a table that gives up too soon fails on one of
        // them.
        ASSERT_EQ(decoded.result, -1) << "pattern " << pattern << " valid " << valid;
      }
    }
  }
}

TEST(CodeTable, RfcExampleGivesItsCodesReversed) {
  Table table({2, 1, 3, 3});
  ASSERT_EQ(table.buildResult(), 0);
  const CodeEntry* entries = table.get()->entries;
  ASSERT_EQ(table.get()->count, 4);
  // Sorted by length, then symbol; codes 10, 0, 110, 111 stored reversed.
  EXPECT_EQ(entries[0].symbol, 1u);
  EXPECT_EQ(entries[0].code, 0u);
  EXPECT_EQ(entries[1].symbol, 0u);
  EXPECT_EQ(entries[1].code, 1u);
  EXPECT_EQ(entries[2].symbol, 2u);
  EXPECT_EQ(entries[2].code, 3u);
  EXPECT_EQ(entries[3].symbol, 3u);
  EXPECT_EQ(entries[3].code, 7u);
  EXPECT_EQ(entries[3].length, 3u);
}

TEST(CodeTable, EntriesStaySortedByLengthThenSymbolWhateverTheOrderOfAdding) {
  CodeTable* table = nullptr;
  ASSERT_EQ(CodeTableCreate(6, &table), 0);
  // Six pairs fit although symbol 9 exceeds the capacity of 6, because the capacity counts entries
  // and not symbol values. The pair with length 0 takes no entry, which leaves five.
  const uint32_t added[][2] = {{5, 3}, {1, 2}, {4, 3}, {0, 2}, {9, 1}, {2, 0}};
  for (const auto& [symbol, length] : added) EXPECT_EQ(CodeTableAdd(table, symbol, length), 0);
  ASSERT_EQ(table->count, 5);
  // The table is never built, so the order must come from the adding itself.
  const uint32_t expectedSymbols[] = {9, 0, 1, 4, 5};
  for (int index = 0; index < 5; ++index) EXPECT_EQ(table->entries[index].symbol, expectedSymbols[index]);
  CodeTableFree(&table);
  EXPECT_EQ(table, nullptr);
}

TEST(CodeTable, FixedLiteralCodeHasAFirstLevelOf128AndDecodesEndOfBlockFromSevenZeros) {
  Table table(FixedLiteralLengths());
  ASSERT_EQ(table.buildResult(), 0);
  const DecodeEntry& root = table.get()->decode[table.get()->rootIndex];
  // The first level is as wide as the shortest code. Its 128 slots divide into 24 for the 7-bit
  // codes, 76 that each lead to a pair of 8-bit codes and 28 that each lead to four 9-bit codes.
  EXPECT_EQ(root.bits, 7);
  EXPECT_EQ(root.next, 0);
  // 128 first-level slots, 76 levels of 2 below them for the 8-bit codes and
  // 28 of 4 for the 9-bit ones; the root entry comes last.
  EXPECT_EQ(table.get()->rootIndex, 128 + 76 * 2 + 28 * 4);
  // Symbol 256 is the lowest of those with 7 bits, the shortest length, so it gets the code of all
  // zeros.
  Decoded endOfBlock = Decode(table.get(), 0, 7);
  EXPECT_EQ(endOfBlock.result, 0);
  EXPECT_EQ(endOfBlock.symbol, 256u);
  EXPECT_EQ(endOfBlock.length, 7u);
}

TEST(CodeTable, AsksForTheBitsOfTheFirstLevelBeforeDecoding) {
  Table table(FixedLiteralLengths());
  EXPECT_EQ(Decode(table.get(), 0, 3).result, 7);
  // The literal 0 has the 8-bit code 00110000: 7 bits lead on, the 8th is asked for.
  uint32_t literalZero = ReverseBits(0x30, 8);
  // The reversed code is 0x0C. Its low 7 bits are the same as those of literal 1, whose code is
  // 00110001, so only the 8th bit tells the two apart.
  EXPECT_EQ(Decode(table.get(), literalZero & 0x7F, 7).result, 8);
  Decoded literal = Decode(table.get(), literalZero, 8);
  EXPECT_EQ(literal.result, 0);
  EXPECT_EQ(literal.symbol, 0u);
  EXPECT_EQ(literal.length, 8u);
}

TEST(CodeTable, SingleCodeOfOneBitDecodesZeroAndRefusesOne) {
  Table table({0, 0, 1});
  // One code of 1 bit leaves half of the code space unused. The build accepts such an incomplete
  // set, and the unused half decodes to -1.
  ASSERT_EQ(table.buildResult(), 0);
  Decoded zero = Decode(table.get(), 0, 1);
  EXPECT_EQ(zero.result, 0);
  EXPECT_EQ(zero.symbol, 2u);
  EXPECT_EQ(zero.length, 1u);
  EXPECT_EQ(Decode(table.get(), 1, 1).result, -1);
}

TEST(CodeTable, LoneLongCodeDecodesOnlyFromItsWholeCode) {
  // Codes 0 and 100000000000000: the patterns 1xxxxxxxxxxxxxx other than the
  // second code lead nowhere, and no code is answered from fewer bits than it has.
  Table table({1, 15});
  ASSERT_EQ(table.buildResult(), 0);
  // A first bit of 1 rules out symbol 0, and no code has a length between 1 and 15, so the table
  // asks for all 15 bits at once.
  EXPECT_EQ(Decode(table.get(), 1, 1).result, 15);
  Decoded lone = Decode(table.get(), 1, 15);
  EXPECT_EQ(lone.result, 0);
  EXPECT_EQ(lone.symbol, 1u);
  EXPECT_EQ(lone.length, 15u);
  EXPECT_EQ(Decode(table.get(), 0x7FFF, 15).result, -1);
  // This pattern differs from the long code in its second bit alone.
  EXPECT_EQ(Decode(table.get(), 0x0003, 15).result, -1);
}

TEST(CodeTable, TableWithoutCodesDecodesEverythingToMinusOne) {
  Table table({0, 0, 0});
  ASSERT_EQ(table.buildResult(), 0);
  // Even with no valid bits the answer is -1 and not a request for more, because no further input
  // could lead to a code.
  for (int32_t valid : {0, 1, 7, 15}) EXPECT_EQ(Decode(table.get(), 0x1234, valid).result, -1) << valid;
  CodeTable* empty = nullptr;
  ASSERT_EQ(CodeTableCreate(0, &empty), 0);
  EXPECT_EQ(CodeTableBuild(empty), 0);
  EXPECT_EQ(Decode(empty, 0, 15).result, -1);
  CodeTableFree(&empty);
}

TEST(CodeTable, OverSubscribedLengthsAreRefusedBeforeAnythingIsFilled) {
  // Three codes of one bit, and 2^15 + 1 codes of 15 bits: neither fits.
  std::vector<std::vector<uint32_t>> sets = {{1, 1, 1}, std::vector<uint32_t>(32769, 15), {1, 2, 3, 3, 3}};
  for (const auto& lengths : sets) {
    Table table(lengths);
    EXPECT_EQ(table.buildResult(), -1) << lengths.size();
    EXPECT_EQ(table.get()->decode, nullptr);
    // The refusal must come before codes are assigned: in the last set the second entry would
    // otherwise hold 1, which is 10 reversed.
    for (int32_t index = 0; index < table.get()->count; ++index) EXPECT_EQ(table.get()->entries[index].code, 0u);
  }
}

TEST(CodeTable, DecodesLikeAPrefixMatchForCompleteAndIncompleteCodes) {
  ExpectDecodesLikePrefixMatch(FixedLiteralLengths());
  ExpectDecodesLikePrefixMatch({2, 1, 3, 3});
  ExpectDecodesLikePrefixMatch({1, 15});
  ExpectDecodesLikePrefixMatch({3, 0, 5, 15, 15, 2});
  // Random sets, made to fit by lengthening codes; some end complete, most not.
  std::mt19937 random(1951);
  for (int round = 0; round < 12; ++round) {
    size_t symbols = 2 + random() % (round < 6 ? 30 : 287);
    std::vector<uint32_t> lengths(symbols);
    for (auto& length : lengths) length = random() % 4 == 0 ? 0 : 1 + random() % 15;
    // The used code space in units of 2^-15, so 1 << 15 is a full code.
    auto kraft = [&] {
      uint64_t sum = 0;
      for (uint32_t length : lengths)
        if (length) sum += 1u << (15 - length);
      return sum;
    };
    // One more bit halves the share of a code, for example from 4096 to 2048 when 3 becomes 4. The
    // loop ends because even 288 codes of 15 bits take only 288 of the 32768 units.
    while (kraft() > (1u << 15)) {
      uint32_t& length = lengths[random() % symbols];
      if (length && length < 15) ++length;
    }
    if (round % 3 == 0) {  // fill up to a complete code where the lengths allow
      // Taking a bit away doubles a code's share, so the sum grows by exactly the share it has
      // now, which is the amount tested. With the lengths 2, 2, 2 the sum is 24576; the first
      // becomes 1, adds 8192 and completes the code.
      for (auto& length : lengths)
        while (length > 1 && kraft() + (1u << (15 - length)) <= (1u << 15)) --length;
    }
    ExpectDecodesLikePrefixMatch(lengths);
  }
}

TEST(CodeTable, AddRefusesNullFullAndOverlongAndIgnoresLengthZero) {
  EXPECT_EQ(CodeTableAdd(nullptr, 0, 3), kQelNoEngine);
  CodeTable* table = nullptr;
  ASSERT_EQ(CodeTableCreate(2, &table), 0);
  // Length 0 succeeds without using up room, so both places are still free for the two additions
  // below.
  EXPECT_EQ(CodeTableAdd(table, 0, 0), 0);
  EXPECT_EQ(table->count, 0);
  EXPECT_EQ(CodeTableAdd(table, 0, 16), kQelNoEngine);
  EXPECT_EQ(CodeTableAdd(table, 0, 1), 0);
  EXPECT_EQ(CodeTableAdd(table, 1, 1), 0);
  // The third entry exceeds the capacity of 2. The count checked next shows that the refusal left
  // the table as it was.
  EXPECT_EQ(CodeTableAdd(table, 2, 1), kQelNoEngine);
  EXPECT_EQ(table->count, 2);
  CodeTableFree(&table);
  CodeTableFree(&table);  // already null: nothing happens
  CodeTableFree(nullptr);
}

TEST(CodeTable, AddLengthsAddsLikeAddingOneByOne) {
  std::mt19937 random(3);
  for (int round = 0; round < 20; ++round) {
    std::vector<uint8_t> lengths(1 + random() % 288);
    for (auto& length : lengths) length = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random() % 16);
    CodeTable* together = nullptr;
    CodeTable* oneByOne = nullptr;
    ASSERT_EQ(CodeTableCreate(288, &together), 0);
    ASSERT_EQ(CodeTableCreate(288, &oneByOne), 0);
    // Half the rounds start from a table that has entries already.
    if (round % 2) {
      // Symbol 400 is higher than any symbol from the list, so it must end up behind all others of
      // length 4. Entries added together therefore have to be merged into those already there, not
      // just appended.
      EXPECT_EQ(CodeTableAdd(together, 400, 4), 0);
      EXPECT_EQ(CodeTableAdd(oneByOne, 400, 4), 0);
    }
    EXPECT_EQ(CodeTableAddLengths(together, lengths.data(), static_cast<uint32_t>(lengths.size())), 0);
    for (uint32_t symbol = 0; symbol < lengths.size(); ++symbol) EXPECT_EQ(CodeTableAdd(oneByOne, symbol, lengths[symbol]), 0);
    ASSERT_EQ(together->count, oneByOne->count);
    // The random lengths may need more than the whole code space. That does not matter here, as
    // the entries are compared without building a code.
    for (int32_t index = 0; index < together->count; ++index) {
      EXPECT_EQ(together->entries[index].symbol, oneByOne->entries[index].symbol) << index;
      EXPECT_EQ(together->entries[index].length, oneByOne->entries[index].length) << index;
    }
    CodeTableFree(&together);
    CodeTableFree(&oneByOne);
  }
}

TEST(CodeTable, AddLengthsRefusesWhatDoesNotFitAndAddsNothingThen) {
  CodeTable* table = nullptr;
  ASSERT_EQ(CodeTableCreate(2, &table), 0);
  const uint8_t three[] = {1, 2, 2};
  EXPECT_EQ(CodeTableAddLengths(table, three, 3), kQelNoEngine);
  const uint8_t overlong[] = {1, 16};
  // The first length would be fine, so the count of 0 below shows that all lengths are checked
  // before one is added.
  EXPECT_EQ(CodeTableAddLengths(table, overlong, 2), kQelNoEngine);
  EXPECT_EQ(table->count, 0);
  EXPECT_EQ(CodeTableAddLengths(nullptr, three, 3), kQelNoEngine);
  CodeTableFree(&table);
}

TEST(CodeTable, ReverseBitsReversesTheLowBits) {
  EXPECT_EQ(ReverseBits(0b1101, 4), 0b1011u);
  // The width counts leading zeros as well: 01101 becomes 10110, while four bits of the same value
  // give 1011.
  EXPECT_EQ(ReverseBits(0b1101, 5), 0b10110u);
  EXPECT_EQ(ReverseBits(0xFFFF, 0), 0u);
  EXPECT_EQ(ReverseBits(0x0001, 16), 0x8000u);
  // Bit 16 lies above the width and must not reach the result.
  EXPECT_EQ(ReverseBits(0xF0F0 | 0x10000, 16), 0x0F0Fu);
}

TEST(CodeTable, MasksCoverWidthsZeroToSixteen) {
  // Width 0 must give an empty mask and width 16 gives 0xFFFF, so the table needs 17 entries.
  for (uint32_t width = 0; width <= 16; ++width) EXPECT_EQ(kBitMasks[width], (1u << width) - 1) << width;
}

}  // namespace
