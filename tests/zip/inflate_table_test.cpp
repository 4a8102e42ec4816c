// The inflater's decoding tables, checked against the tree of levels of the
// code tables (huffman.h), which decodes as the engine has always decoded:
// for every set of lengths below, every pattern of up to 15 bits decodes to
// the same symbol after the same number of bits, asks for more bits exactly
// where the tree does, and leads nowhere exactly where the tree does.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zip/deflate_format.h"
#include "zip/huffman.h"
#include "zip/inflate_table.h"

namespace {

using Lengths = std::vector<uint8_t>;

// What one kind of code needs for its table to be built and looked up: the number of lengths, the
// index width of the first level, the longest code RandomLengths may make, and the room for the
// first level with its subtables. An alphabet is told by its address, so pass the three constants
// below by reference or pointer; Build would take a copy for the code-length alphabet.
struct Alphabet {
  const char* name;
  uint32_t symbols;
  uint32_t tableBits;
  uint32_t maxLength;
  uint32_t slotCount;
};
// The counts include the literal/length symbols 286 and 287 and the distance codes 30 and 31,
// which can have codes but no meaning; CorruptSymbol picks them out.
const Alphabet kLiteral{"literal/length", 288, kLiteralTableBits, 15, kLiteralTableSlots};
const Alphabet kDistance{"distance", 32, kDistanceTableBits, 15, kDistanceTableSlots};
const Alphabet kCodeLen{"code-length", 19, kCodeLenTableBits, 7, kCodeLenTableSlots};

// Hands back the builder's own answer, 0 for a table. BuildCodeLenTable is given no count, so its
// lengths must hold all 19 entries.
int32_t Build(const Alphabet& alphabet, const Lengths& lengths, std::vector<uint32_t>& slots) {
  // The filler shows up a slot that a lookup reaches but the builder never wrote.
  slots.assign(alphabet.slotCount, 0xDEADBEEF);
  if (&alphabet == &kLiteral) return BuildLiteralTable(lengths.data(), alphabet.symbols, slots.data());
  if (&alphabet == &kDistance) return BuildDistanceTable(lengths.data(), alphabet.symbols, slots.data());
  return BuildCodeLenTable(lengths.data(), slots.data());
}

// The symbol a decided slot stands for, as the state machine reads it.
uint32_t SymbolOf(const Alphabet& alphabet, uint32_t slot) {
  if (&alphabet == &kCodeLen) return SlotValue(slot);
  // A distance slot holds the base distance, not the code, so the code is its place in the base
  // table: 5 is found at index 4, code 4.
  if (&alphabet == &kDistance)
    return static_cast<uint32_t>(std::find(kDistanceBase, kDistanceBase + 30, SlotValue(slot)) - kDistanceBase);
  // Only the low byte counts here: in a slot made into a pair, the bits above it hold the second
  // literal.
  if (slot & kSlotLiteral) return SlotValue(slot) & 0xFF;
  if (slot & kSlotEndOfBlock) return kEndOfBlock;
  // As with distances, the base length is searched for: 5 lies at index 2, which gives symbol 259.
  return kFirstLengthSymbol +
         static_cast<uint32_t>(std::find(kLengthBase, kLengthBase + 29, SlotValue(slot)) - kLengthBase);
}

// Symbols the tree decodes like any others, but for which a table must hold a slot left to the
// state machine.
bool CorruptSymbol(const Alphabet& alphabet, uint32_t symbol) {
  return (&alphabet == &kLiteral && symbol > kLastLengthSymbol) || (&alphabet == &kDistance && symbol > kLastDistanceCode);
}

// Builds the tree and the table from the same lengths, requires the same answer of both, and then
// looks up each pattern of 0 to 15 bits in both.
void ExpectDecodesAsTheTree(const Alphabet& alphabet, const Lengths& lengths) {
  SCOPED_TRACE(alphabet.name);
  CodeTable* tree = nullptr;
  ASSERT_EQ(CodeTableCreate(static_cast<int32_t>(alphabet.symbols), &tree), 0);
  ASSERT_EQ(CodeTableAddLengths(tree, lengths.data(), alphabet.symbols), 0);
  const int32_t treeBuilt = CodeTableBuild(tree);
  std::vector<uint32_t> slots;
  const int32_t built = Build(alphabet, lengths, slots);
  // This covers refusals too: where both refuse the lengths there is nothing to look up, and the
  // loops are skipped.
  ASSERT_EQ(built, treeBuilt);
  if (built == 0) {
    // A pattern of `valid` bits stands for every longer pattern that begins with it.
    for (uint32_t valid = 0; valid <= 15; ++valid) {
      for (uint32_t pattern = 0; pattern < (1u << valid); ++pattern) {
        uint32_t symbol = 0, length = 0;
        const int32_t answer = CodeTableDecode(tree, pattern, static_cast<int32_t>(valid), &symbol, &length);
        // FindSlot is not told how many bits are valid and sees zeros above them. Its slot
        // therefore counts only if found.bits is no more than valid, which the three cases below
        // check.
        const SlotFound found = FindSlot(slots.data(), alphabet.tableBits, pattern);
#define AT "pattern " << pattern << " of " << valid << " bits"
        ASSERT_NE(found.slot, 0xDEADBEEFu) << "a slot left unfilled, " << AT;
        // The tree needs more input, so the slot must ask for more than there is: with one valid
        // bit of a two-bit code, found.bits is 2.
        if (answer > 0) {
          ASSERT_GT(found.bits, valid) << AT;
        } else if (answer < 0) {
          // A dead end must be known within the bits at hand, or a decoder would wait for input
          // where the tree already fails.
          ASSERT_LE(found.bits, valid) << AT;
          ASSERT_TRUE(found.slot & kSlotLeftToStateMachine) << AT;
        } else {
          ASSERT_EQ(found.bits, length) << AT;
          if (CorruptSymbol(alphabet, symbol)) {
            ASSERT_TRUE(found.slot & kSlotLeftToStateMachine) << AT;
          } else {
            ASSERT_FALSE(found.slot & kSlotLeftToStateMachine) << AT;
            ASSERT_EQ(SymbolOf(alphabet, found.slot), symbol) << AT;
          }
        }
#undef AT
      }
    }
  }
  CodeTableFree(&tree);
}

// Lengths from a random Huffman code: complete, or with codes taken away.
Lengths RandomLengths(const Alphabet& alphabet, std::mt19937& random, bool complete) {
  const uint32_t used = 1 + random() % alphabet.symbols;
  std::vector<uint32_t> symbols(alphabet.symbols);
  for (uint32_t symbol = 0; symbol < alphabet.symbols; ++symbol) symbols[symbol] = symbol;
  std::shuffle(symbols.begin(), symbols.end(), random);
  // Split a code space of 2^maxLength evenly at random until `used` codes.
  Lengths lengths(alphabet.symbols, 0);
  std::vector<uint32_t> codes = {0};  // the lengths of the codes so far
  // Each round turns one code of n bits into two of n + 1, which fill the same space, so the set
  // stays complete: {0}, {1, 1}, then {2, 1, 2} if the first is split.
  while (codes.size() < used) {
    std::vector<size_t> splittable;
    for (size_t index = 0; index < codes.size(); ++index)
      if (codes[index] < alphabet.maxLength) splittable.push_back(index);
    if (splittable.empty()) break;
    const size_t pick = splittable[random() % splittable.size()];
    ++codes[pick];
    codes.push_back(codes[pick]);
  }
  // A single code still has length 0, which would mean no code at all, so it gets a real length
  // even when a complete set was asked for.
  if (codes.size() == 1) codes[0] = 1 + random() % alphabet.maxLength;  // a single code: incomplete
  if (!complete && codes.size() > 1) {
    // At least one code stays: of 3 codes, 1 or 2 go. Taking codes from a complete set leaves gaps
    // and can't over-subscribe it.
    const size_t removed = 1 + random() % std::min<size_t>(codes.size() - 1, 5);
    codes.resize(codes.size() - removed);
  }
  for (size_t index = 0; index < codes.size(); ++index) lengths[symbols[index]] = static_cast<uint8_t>(codes[index]);
  return lengths;
}

Lengths FixedLiteralLengths() {
  Lengths lengths(288);
  for (uint32_t symbol = 0; symbol < 288; ++symbol) lengths[symbol] = static_cast<uint8_t>(FixedLiteralLength(symbol));
  return lengths;
}

TEST(InflateTable, HandPickedCodesDecodeAsTheTree) {
  struct Case {
    const char* name;
    // A reference, because a copied Alphabet would no longer match by address.
    const Alphabet& alphabet;
    Lengths lengths;
  };
  Lengths loneLong(288, 0);
  loneLong[0] = 1;
  // A symbol without meaning at the end of a long code, so the slot left to the state machine lies
  // below the first level.
  loneLong[286] = 15;
  Lengths singleShort(32, 0);
  singleShort[3] = 1;
  Lengths singleLong(32, 0);
  singleLong[29] = 10;
  // With 11 bits in the first level, 4 remain for a subtable; 16 codes share each prefix, so the
  // 288 codes spread over 18 subtables.
  Lengths allFifteen(288, 0);
  for (uint32_t symbol = 0; symbol < 288; ++symbol) allFifteen[symbol] = 15;
  Lengths gapInSubtable(288, 0);  // 2, 2, then codes of 12 to 15 bits that leave the last subtable unfilled
  gapInSubtable[65] = 2;
  gapInSubtable[66] = 2;
  gapInSubtable[256] = 2;
  for (uint32_t symbol = 0; symbol < 40; ++symbol) gapInSubtable[symbol] = static_cast<uint8_t>(12 + symbol % 4);
  const Case cases[] = {
      {"the fixed code", kLiteral, FixedLiteralLengths()},
      {"the fixed distances", kDistance, Lengths(32, 5)},
      {"RFC 1951's example", kCodeLen, Lengths{2, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"no code at all", kLiteral, Lengths(288, 0)},
      {"no distance code", kDistance, Lengths(32, 0)},
      {"one code of one bit", kDistance, singleShort},
      {"one code longer than the first level", kDistance, singleLong},
      {"a lone 15-bit code for symbol 286", kLiteral, loneLong},
      {"288 codes of 15 bits", kLiteral, allFifteen},
      {"gaps below the first level", kLiteral, gapInSubtable},
      {"over-subscribed", kDistance, Lengths{1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lengths lengths = c.lengths;
    // The builders read a length for every symbol, so short lists such as {1, 1, 1} are filled up
    // with zeros.
    lengths.resize(c.alphabet.symbols, 0);
    ExpectDecodesAsTheTree(c.alphabet, lengths);
  }
}

TEST(InflateTable, RandomCodesCompleteOrNotDecodeAsTheTree) {
  std::mt19937 random(2024);
  for (const Alphabet* alphabet : {&kLiteral, &kDistance, &kCodeLen}) {
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(round);
      // Even rounds ask for complete codes, odd rounds for codes with some taken away.
      ExpectDecodesAsTheTree(*alphabet, RandomLengths(*alphabet, random, round % 2 == 0));
    }
  }
}

TEST(InflateTable, OverSubscribedLengthsAreRefused) {
  Lengths lengths(288, 0);
  // Three codes of one bit, where two fill the space.
  lengths[0] = lengths[1] = lengths[2] = 1;
  std::vector<uint32_t> slots(kLiteralTableSlots);
  EXPECT_EQ(BuildLiteralTable(lengths.data(), 288, slots.data()), -1);
  Lengths sixteenOfFour(19, 4);  // 19 codes of 4 bits: 3 more than fit
  EXPECT_EQ(BuildCodeLenTable(sixteenOfFour.data(), slots.data()), -1);
}

TEST(InflateTable, FixedTablesAreTheFixedCodesBuilt) {
  std::vector<uint32_t> built, fixedLiteral(kLiteralTableSlots), fixedDistance(kDistanceTableSlots);
  CopyFixedTables(fixedLiteral.data(), fixedDistance.data());
  ASSERT_EQ(Build(kLiteral, FixedLiteralLengths(), built), 0);
  // Only the first level is compared: the longest fixed code has 9 bits and needs no subtable, and
  // slots the builder leaves alone still hold Build's filler.
  EXPECT_TRUE(std::equal(built.begin(), built.begin() + (1 << kLiteralTableBits), fixedLiteral.begin()));
  ASSERT_EQ(Build(kDistance, Lengths(32, 5), built), 0);
  EXPECT_TRUE(std::equal(built.begin(), built.begin() + (1 << kDistanceTableBits), fixedDistance.begin()));
}

// Works out from the tree which first-level slots can hold two literals, then checks these for
// both and the others for no change.
TEST(InflateTable, PairsHoldTwoWholeLiteralCodesAndNothingElseChanges) {
  std::mt19937 random(77);
  for (int round = 0; round < 40; ++round) {
    Lengths lengths = RandomLengths(kLiteral, random, round % 3 != 0);
    std::vector<uint32_t> single;
    if (Build(kLiteral, lengths, single) != 0) continue;
    // AddLiteralPairs changes the table in place, so the unpaired one is kept to compare with.
    std::vector<uint32_t> paired = single;
    AddLiteralPairs(paired.data());
    CodeTable* tree = nullptr;
    ASSERT_EQ(CodeTableCreate(288, &tree), 0);
    ASSERT_EQ(CodeTableAddLengths(tree, lengths.data(), 288), 0);
    ASSERT_EQ(CodeTableBuild(tree), 0);
    SCOPED_TRACE(round);
    for (uint32_t index = 0; index < (1u << kLiteralTableBits); ++index) {
      uint32_t first = 0, firstLength = 0, second = 0, secondLength = 0;
      const bool firstIsLiteral = CodeTableDecode(tree, index, kLiteralTableBits, &first, &firstLength) == 0 && first < 256;
      // The second decode gets only the bits the first code leaves, so both codes must lie whole
      // in the index: after 4 bits, 7 are left, and an 8-bit literal makes no pair.
      const bool pairFits = firstIsLiteral &&
                            CodeTableDecode(tree, index >> firstLength, static_cast<int32_t>(kLiteralTableBits - firstLength),
                                            &second, &secondLength) == 0 &&
                            second < 256;
      if (!pairFits) {
        ASSERT_EQ(paired[index], single[index]) << "slot " << index;
        continue;
      }
      ASSERT_TRUE(paired[index] & kSlotPair) << "slot " << index;
      ASSERT_TRUE(paired[index] & kSlotLiteral) << "slot " << index;
      // The literal that comes first in the stream is in the low byte: 'a' then 'b' is 0x6261.
      ASSERT_EQ(SlotValue(paired[index]) & 0xFF, first) << "slot " << index;
      ASSERT_EQ(SlotValue(paired[index]) >> 8, second) << "slot " << index;
      // The code bits still tell the first literal's length alone, while the drop bits cover both:
      // codes of 3 and 4 bits give 3 and 7.
      ASSERT_EQ(SlotCodeBits(paired[index]), firstLength) << "slot " << index;
      ASSERT_EQ(SlotDropBits(paired[index]), firstLength + secondLength) << "slot " << index;
    }
    // The subtables are left as they are.
    ASSERT_TRUE(std::equal(single.begin() + (1 << kLiteralTableBits), single.end(), paired.begin() + (1 << kLiteralTableBits)));
    CodeTableFree(&tree);
  }
}

TEST(InflateTable, PairsPayOffWhereLiteralCodesAreShort) {
  Lengths shortCodes(288, 0);  // 16 literals of 4 bits: most slots would hold a pair
  // Sixteen codes of 4 bits fill the code space, and any two of them take 8 of the 11 index bits.
  for (uint32_t symbol = 0; symbol < 16; ++symbol) shortCodes[symbol] = 4;
  EXPECT_TRUE(LiteralPairsPayOff(shortCodes.data(), 288));
  EXPECT_FALSE(LiteralPairsPayOff(FixedLiteralLengths().data(), 288));  // 8 and 9 bits: no two fit 11
}

}  // namespace
