// The inflater's decoding tables, checked against the tree of levels of the
// code tables (huffman.h), which decodes as the engine has always decoded:
// for every set of lengths below, every pattern of up to 15 bits decodes to
// the same symbol after the same number of bits, asks for more bits exactly
// where the tree does, and leads nowhere exactly where the tree does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "zip/deflate_format.h"
#include "zip/huffman.h"
#include "zip/inflate_table.h"

namespace {

using Lengths = std::vector<uint8_t>;

struct Alphabet {
  const char* name;
  uint32_t symbols;
  uint32_t tableBits;
  uint32_t maxLength;
  uint32_t slotCount;
};
const Alphabet kLiteral{"literal/length", 288, kLiteralTableBits, 15, kLiteralTableSlots};
const Alphabet kNarrowLiteral{"literal/length, narrow", 288, kNarrowLiteralTableBits, 15, kLiteralTableSlots};
const Alphabet kDistance{"distance", 32, kDistanceTableBits, 15, kDistanceTableSlots};
const Alphabet kCodeLen{"code-length", 19, kCodeLenTableBits, 7, kCodeLenTableSlots};

// The first `symbols` lengths built, into slots that all hold 0xDEADBEEF before.
int32_t Build(const Alphabet& alphabet, const Lengths& lengths, uint32_t symbols, std::vector<uint32_t>& slots) {
  slots.assign(alphabet.slotCount, 0xDEADBEEF);
  if (alphabet.symbols == 288) return BuildLiteralTable(lengths.data(), symbols, alphabet.tableBits, slots.data());
  if (&alphabet == &kDistance) return BuildDistanceTable(lengths.data(), symbols, slots.data());
  return BuildCodeLenTable(lengths.data(), slots.data());
}

int32_t Build(const Alphabet& alphabet, const Lengths& lengths, std::vector<uint32_t>& slots) {
  return Build(alphabet, lengths, alphabet.symbols, slots);
}

// The symbol a decided slot stands for, as the state machine reads it.
uint32_t SymbolOf(const Alphabet& alphabet, uint32_t slot) {
  if (&alphabet == &kCodeLen) return SlotValue(slot);
  if (&alphabet == &kDistance)
    return static_cast<uint32_t>(std::find(kDistanceBase, kDistanceBase + 30, SlotValue(slot)) - kDistanceBase);
  if (slot & kSlotLiteralCount) return SlotFirstLiteral(slot);
  if (slot & kSlotEndOfBlock) return kEndOfBlock;
  return kFirstLengthSymbol +
         static_cast<uint32_t>(std::find(kLengthBase, kLengthBase + 29, SlotLengthBase(slot)) - kLengthBase);
}

// The length symbols that may follow a literal in a run: those without extra bits.
bool LengthWithoutExtraBits(uint32_t symbol) {
  return symbol >= kFirstLengthSymbol && symbol <= kLastLengthSymbol && kLengthExtraBits[symbol - kFirstLengthSymbol] == 0;
}

bool CorruptSymbol(const Alphabet& alphabet, uint32_t symbol) {
  return (alphabet.symbols == 288 && symbol > kLastLengthSymbol) || (&alphabet == &kDistance && symbol > kLastDistanceCode);
}

void ExpectDecodesAsTheTree(const Alphabet& alphabet, const Lengths& lengths) {
  SCOPED_TRACE(alphabet.name);
  CodeTable* tree = nullptr;
  ASSERT_EQ(CodeTableCreate(static_cast<int32_t>(alphabet.symbols), &tree), 0);
  ASSERT_EQ(CodeTableAddLengths(tree, lengths.data(), alphabet.symbols), 0);
  const int32_t treeBuilt = CodeTableBuild(tree);
  std::vector<uint32_t> slots;
  const int32_t built = Build(alphabet, lengths, slots);
  ASSERT_EQ(built, treeBuilt);
  if (built == 0) {
    // A pattern of `valid` bits stands for every longer pattern that begins with it.
    for (uint32_t valid = 0; valid <= 15; ++valid) {
      for (uint32_t pattern = 0; pattern < (1u << valid); ++pattern) {
        uint32_t symbol = 0, length = 0;
        const int32_t answer = CodeTableDecode(tree, pattern, static_cast<int32_t>(valid), &symbol, &length);
        const SlotFound found = FindSlot(slots.data(), alphabet.tableBits, pattern);
#define AT "pattern " << pattern << " of " << valid << " bits"
        ASSERT_NE(found.slot, 0xDEADBEEFu) << "a slot left unfilled, " << AT;
        if (answer > 0) {
          ASSERT_GT(found.bits, valid) << AT;
        } else if (answer < 0) {
          ASSERT_LE(found.bits, valid) << AT;
          ASSERT_TRUE(SlotFlags(found.slot) & kSlotLeftToStateMachine) << AT;
        } else {
          ASSERT_EQ(found.bits, length) << AT;
          if (CorruptSymbol(alphabet, symbol)) {
            ASSERT_TRUE(SlotFlags(found.slot) & kSlotLeftToStateMachine) << AT;
          } else {
            ASSERT_FALSE(SlotFlags(found.slot) & kSlotLeftToStateMachine) << AT;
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
    const Alphabet& alphabet;
    Lengths lengths;
  };
  Lengths loneLong(288, 0);
  loneLong[0] = 1;
  loneLong[286] = 15;
  Lengths singleShort(32, 0);
  singleShort[3] = 1;
  Lengths singleLong(32, 0);
  singleLong[29] = 10;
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
      {"gaps below the narrow first level", kNarrowLiteral, gapInSubtable},
      {"a lone 15-bit code for symbol 286, narrow", kNarrowLiteral, loneLong},
      {"over-subscribed", kDistance, Lengths{1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lengths lengths = c.lengths;
    lengths.resize(c.alphabet.symbols, 0);
    ExpectDecodesAsTheTree(c.alphabet, lengths);
  }
}

TEST(InflateTable, RandomCodesCompleteOrNotDecodeAsTheTree) {
  std::mt19937 random(2024);
  for (const Alphabet* alphabet : {&kLiteral, &kNarrowLiteral, &kDistance, &kCodeLen}) {
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(round);
      ExpectDecodesAsTheTree(*alphabet, RandomLengths(*alphabet, random, round % 2 == 0));
    }
  }
}

TEST(InflateTable, OverSubscribedLengthsAreRefused) {
  Lengths lengths(288, 0);
  lengths[0] = lengths[1] = lengths[2] = 1;
  std::vector<uint32_t> slots(kLiteralTableSlots);
  EXPECT_EQ(BuildLiteralTable(lengths.data(), 288, kLiteralTableBits, slots.data()), -1);
  EXPECT_EQ(BuildLiteralTable(lengths.data(), 288, kNarrowLiteralTableBits, slots.data()), -1);
  Lengths sixteenOfFour(19, 4);  // 19 codes of 4 bits: 3 more than fit
  EXPECT_EQ(BuildCodeLenTable(sixteenOfFour.data(), slots.data()), -1);
}

TEST(InflateTable, FixedTablesAreTheFixedCodesBuilt) {
  std::vector<uint32_t> built, fixedLiteral(kLiteralTableSlots), fixedDistance(kDistanceTableSlots);
  CopyFixedTables(fixedLiteral.data(), fixedDistance.data());
  ASSERT_EQ(Build(kNarrowLiteral, FixedLiteralLengths(), built), 0);
  EXPECT_TRUE(std::equal(built.begin(), built.begin() + (1 << kNarrowLiteralTableBits), fixedLiteral.begin()));
  EXPECT_TRUE(std::none_of(built.begin(), built.begin() + (1 << kNarrowLiteralTableBits),
                           [](uint32_t slot) { return SlotFlags(slot) & kSlotSubtable; }))
      << "the narrow first level holds every fixed code";
  ASSERT_EQ(Build(kDistance, Lengths(32, 5), built), 0);
  EXPECT_TRUE(std::equal(built.begin(), built.begin() + (1 << kDistanceTableBits), fixedDistance.begin()));
}

// A plain builder of the same slots, for the engine's builder to match slot
// for slot: every code and every pattern that no code has fills its slots one
// by one wherever its reversed bits repeat; the patterns no code has are found
// in the code space, and the bits after which each is known by walking the
// tree of levels down to it. Subtables are laid out by the engine's rule: in
// canonical order, each as wide as the codes not yet placed need to fill it.
uint32_t SlotTemplate(const Alphabet& alphabet, uint32_t symbol) {
  if (&alphabet == &kCodeLen) return symbol << 16;
  if (&alphabet == &kDistance)
    return symbol <= kLastDistanceCode ? (kDistanceBase[symbol] << 16) | kDistanceExtraBits[symbol] : kSlotLeftToStateMachine;
  if (symbol < kEndOfBlock) return (symbol << 8) | (1u << 6);
  if (symbol == kEndOfBlock) return kSlotEndOfBlock;
  if (symbol <= kLastLengthSymbol)
    return ((kLengthBase[symbol - kFirstLengthSymbol] - 3u) << 16) | kLengthExtraBits[symbol - kFirstLengthSymbol];
  return kSlotLeftToStateMachine;
}

// A symbol's slot for a code of `bits` bits: a literal's counts them among
// the bits to drop, every other also as the bits the code needs.
uint32_t WithCodeBits(uint32_t slot, uint32_t bits) { return slot + ((slot & kSlotLiteralCount) ? bits : bits * 0x101); }

uint32_t Reversed(uint32_t code, uint32_t bits) {
  uint32_t reversed = 0;
  for (uint32_t bit = 0; bit < bits; ++bit) reversed |= ((code >> bit) & 1) << (bits - 1 - bit);
  return reversed;
}

void FillEvery(std::vector<uint32_t>& slots, uint32_t base, uint32_t width, uint32_t reversed, uint32_t bits, uint32_t slot) {
  for (uint32_t at = reversed; at < (1u << width); at += 1u << bits) slots[base + at] = slot;
}

int32_t ReferenceBuild(const Alphabet& alphabet, const uint8_t* lengths, uint32_t symbols, std::vector<uint32_t>& slots) {
  const uint32_t tableBits = alphabet.tableBits;
  uint32_t count[16] = {};
  for (uint32_t symbol = 0; symbol < symbols; ++symbol) ++count[lengths[symbol]];
  count[0] = 0;
  int32_t left = 1;
  uint32_t shortest = 0, longest = 0, codes = 0;
  for (uint32_t length = 1; length <= 15; ++length) {
    left = 2 * left - static_cast<int32_t>(count[length]);
    if (left < 0) return -1;
    if (count[length] && !shortest) shortest = length;
    if (count[length]) longest = length;
    codes += count[length];
  }
  if (codes == 0) {
    for (uint32_t index = 0; index < (1u << tableBits); ++index) slots[index] = kSlotLeftToStateMachine;
    return 0;
  }

  // The canonical codes (RFC 1951, 3.2.2), first bit highest, in canonical order.
  struct Code {
    uint32_t symbol, length, code;
  };
  std::vector<Code> canonical;
  uint32_t next[16] = {};
  for (uint32_t length = 1, code = 0; length <= 15; ++length) next[length] = code = (code + count[length - 1]) << 1;
  for (uint32_t length = 1; length <= 15; ++length)
    for (uint32_t symbol = 0; symbol < symbols; ++symbol)
      if (lengths[symbol] == length) canonical.push_back({symbol, length, next[length]++});

  // The patterns no code has: those of each length that begin at or after the
  // end of the codes in the code space while the pattern one bit shorter
  // begins before it.
  uint32_t used = 0;
  for (uint32_t length = 1; length <= 15; ++length) used += count[length] << (15 - length);
  struct Gap {
    uint32_t length, pattern, knownAfter;
  };
  std::vector<Gap> gaps;
  for (uint32_t length = 1; length <= 15; ++length) {
    const uint32_t unit = 1u << (15 - length);
    const uint32_t pattern = (used + unit - 1) / unit;
    if (pattern >= (1u << length) || ((pattern >> 1) << (16 - length)) >= used) continue;
    // A tree of levels reads `shortest` bits, then below each prefix as many
    // as the shortest code with that prefix has, until the pattern ends.
    uint32_t levelEnd = shortest;
    while (levelEnd < length) {
      uint32_t below = 16;
      for (const Code& code : canonical)
        if (code.length > levelEnd && (code.code >> (code.length - levelEnd)) == (pattern >> (length - levelEnd)))
          below = std::min(below, code.length);
      levelEnd = below;
    }
    gaps.push_back({length, pattern, levelEnd});
  }

  // The subtables and the first level's pointers to them.
  uint32_t remaining[16];
  std::copy(count, count + 16, remaining);
  uint32_t nextFree = 1u << tableBits, prefix = ~0u;
  const uint32_t prefixMask = (1u << tableBits) - 1;
  for (const Code& code : canonical) {
    const uint32_t reversed = Reversed(code.code, code.length);
    if (code.length > tableBits && (reversed & prefixMask) != prefix) {
      prefix = reversed & prefixMask;
      uint32_t width = code.length - tableBits;
      for (uint32_t filled = remaining[code.length]; filled < (1u << width) && tableBits + width < longest;)
        filled = filled * 2 + remaining[tableBits + ++width];
      slots[prefix] = (nextFree << 16) | kSlotSubtable | (width << 8) | tableBits;
      nextFree += 1u << width;
    }
    --remaining[code.length];
  }

  // A code's or gap's slot as the first level holds it, and as a subtable does.
  auto fill = [&](uint32_t reversed, uint32_t length, uint32_t firstLevelSlot, uint32_t subtableSlot) {
    if (length <= tableBits) return FillEvery(slots, 0, tableBits, reversed, length, firstLevelSlot);
    const uint32_t pointer = slots[reversed & prefixMask];
    FillEvery(slots, SlotValue(pointer), SlotCodeBits(pointer), reversed >> tableBits, length - tableBits, subtableSlot);
  };
  for (const Code& code : canonical) {
    const uint32_t slot = SlotTemplate(alphabet, code.symbol);
    fill(Reversed(code.code, code.length), code.length, WithCodeBits(slot, code.length),
         WithCodeBits(slot, code.length - tableBits));
  }
  for (const Gap& gap : gaps)
    fill(Reversed(gap.pattern, gap.length), gap.length, kSlotLeftToStateMachine | (gap.knownAfter << 8),
         kSlotLeftToStateMachine | ((gap.knownAfter - tableBits) << 8));
  return 0;
}

bool ReferenceRunsPayOff(const uint8_t* lengths, uint32_t symbols) {
  uint32_t runSlots = 0;
  for (uint32_t first = 0; first < std::min(symbols, kEndOfBlock); ++first)
    for (uint32_t second = 0; second < std::min(symbols, kFirstLengthSymbol + 8); ++second)
      if (second != kEndOfBlock && lengths[first] && lengths[second] && lengths[first] + lengths[second] <= kLiteralTableBits)
        runSlots += 1u << (kLiteralTableBits - lengths[first] - lengths[second]);
  return runSlots >= (1u << kLiteralTableBits) / 32;
}

// The run of a first-level slot, from the plain builder's slots: each symbol
// after the first is what the slot of the bits left decodes to, where its code
// lies within them.
uint32_t RunFromSlots(const std::vector<uint32_t>& slots, uint32_t index) {
  const uint32_t single = slots[index];
  struct Symbol {
    bool literal, shortLength;
    uint32_t bits, value;
  };
  auto symbolAt = [&](uint32_t used) {
    const uint32_t slot = slots[index >> used];
    const bool literal = (slot & kSlotLiteralCount) != 0;
    const bool length = !literal && !(slot & (kSlotEndOfBlock | kSlotSubtable | kSlotLeftToStateMachine));
    const uint32_t bits = literal ? SlotDropBits(slot) : SlotCodeBits(slot);
    const bool fits = used + bits <= kLiteralTableBits && !(SlotFlags(slot) & kSlotSubtable);
    return Symbol{fits && literal, fits && length && SlotDropBits(slot) == SlotCodeBits(slot), bits,
                  literal ? SlotFirstLiteral(slot) : slot & 0x00FF0000u};
  };
  const Symbol first = symbolAt(0);
  if (!first.literal || first.bits >= kLiteralTableBits) return single;
  const Symbol second = symbolAt(first.bits);
  const uint32_t bits = first.bits + second.bits;
  if (second.shortLength) return bits * 0x101 | kSlotLeadingLiteral | second.value | (first.value << 24);
  if (!second.literal) return single;
  const Symbol third = bits < kLiteralTableBits ? symbolAt(bits) : Symbol{};
  if (third.literal) return (bits + third.bits) | (3u << 6) | (first.value << 8) | (second.value << 16) | (third.value << 24);
  return bits | (2u << 6) | (first.value << 8) | (second.value << 16);
}

// The builder's slots are the reference's, every one, and it writes no other;
// so are the runs added to a literal/length table, and whether they pay off.
void ExpectSlotsAsTheReference(const Alphabet& alphabet, const Lengths& lengths, uint32_t symbols) {
  std::vector<uint32_t> slots, reference(alphabet.slotCount, 0xDEADBEEF);
  const int32_t built = Build(alphabet, lengths, symbols, slots);
  ASSERT_EQ(built, ReferenceBuild(alphabet, lengths.data(), symbols, reference));
  if (built != 0) return;
  for (uint32_t index = 0; index < alphabet.slotCount; ++index)
    ASSERT_EQ(slots[index], reference[index]) << "slot " << index;
  if (&alphabet != &kLiteral) return;  // runs are made in the wide table only
  ASSERT_EQ(LiteralRunsPayOff(lengths.data(), symbols), ReferenceRunsPayOff(lengths.data(), symbols));
  AddLiteralRuns(slots.data(), lengths.data(), symbols);
  std::vector<uint32_t> runs = reference;
  for (uint32_t index = 0; index < (1u << kLiteralTableBits); ++index) runs[index] = RunFromSlots(reference, index);
  for (uint32_t index = 0; index < alphabet.slotCount; ++index)
    ASSERT_EQ(slots[index], runs[index]) << "slot " << index << " with runs";
}

// Lengths drawn at random, at most `longest`, a symbol without a code as
// often as `zeros` in 16: mostly codes that are over-subscribed or far from
// complete.
Lengths ArbitraryLengths(const Alphabet& alphabet, std::mt19937& random, uint32_t longest, uint32_t zeros) {
  Lengths lengths(alphabet.symbols);
  for (uint8_t& length : lengths) length = random() % 16 < zeros ? 0 : static_cast<uint8_t>(1 + random() % longest);
  return lengths;
}

// Lengths of Huffman's construction on random counts, many symbols of alike
// counts as in real blocks; counts are flattened until the code fits the
// alphabet's longest length.
Lengths HuffmanLengths(const Alphabet& alphabet, std::mt19937& random) {
  std::vector<uint64_t> counts(alphabet.symbols);
  const double spread = 0.5 + (random() % 100) / 10.0;
  for (uint64_t& count : counts)
    count = random() % 8 == 0 ? 0 : 1 + static_cast<uint64_t>(std::exp(spread * (random() % 1000) / 1000.0));
  for (;;) {
    // Nodes: the symbols' leaves, then the merged nodes; each leaf's depth is its length.
    std::vector<uint64_t> weight;
    std::vector<size_t> parent;
    using Entry = std::pair<uint64_t, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (uint64_t count : counts) {
      if (count) queue.push({count, weight.size()});
      weight.push_back(count);
      parent.push_back(0);
    }
    while (queue.size() > 1) {
      auto [w1, n1] = queue.top();
      queue.pop();
      auto [w2, n2] = queue.top();
      queue.pop();
      parent[n1] = parent[n2] = weight.size();
      queue.push({w1 + w2, weight.size()});
      weight.push_back(w1 + w2);
      parent.push_back(0);
    }
    Lengths lengths(alphabet.symbols, 0);
    if (queue.empty()) return lengths;
    const size_t root = queue.top().second;
    uint32_t longest = 0;
    for (size_t symbol = 0; symbol < alphabet.symbols; ++symbol) {
      if (!counts[symbol]) continue;
      uint32_t depth = 0;
      for (size_t node = symbol; node != root; node = parent[node]) ++depth;
      lengths[symbol] = static_cast<uint8_t>(std::max(depth, 1u));
      longest = std::max(longest, depth);
    }
    if (longest <= alphabet.maxLength) return lengths;
    for (uint64_t& count : counts)
      if (count) count = count / 2 + 1;
  }
}

// The run a first-level slot holds, from the tree: the symbols that the
// slot's bits decode to one after another while their codes lie within them,
// as far as a run takes them (up to three literals, or a literal and a length
// without extra bits); the slot as built without runs where there is none.
uint32_t RunFromTheTree(const CodeTable* tree, uint32_t index, uint32_t single) {
  uint32_t first = 0, firstBits = 0, second = 0, secondBits = 0, third = 0, thirdBits = 0;
  auto decode = [&](uint32_t used, uint32_t* symbol, uint32_t* bits) {
    return used < kLiteralTableBits &&
           CodeTableDecode(tree, index >> used, static_cast<int32_t>(kLiteralTableBits - used), symbol, bits) == 0;
  };
  if (!decode(0, &first, &firstBits) || first >= kEndOfBlock || !decode(firstBits, &second, &secondBits)) return single;
  const uint32_t bits = firstBits + secondBits;
  if (LengthWithoutExtraBits(second))
    return bits * 0x101 | kSlotLeadingLiteral | ((kLengthBase[second - kFirstLengthSymbol] - 3u) << 16) | (first << 24);
  if (second >= kEndOfBlock) return single;
  if (decode(bits, &third, &thirdBits) && third < kEndOfBlock)
    return (bits + thirdBits) | (3u << 6) | (first << 8) | (second << 16) | (third << 24);
  return bits | (2u << 6) | (first << 8) | (second << 16);
}

TEST(InflateTable, RunsHoldWholeCodesAndNothingElseChanges) {
  std::mt19937 random(77);
  int runsSeen = 0, lengthsSeen = 0;
  for (int round = 0; round < 60; ++round) {
    Lengths lengths = round % 4 == 3 ? HuffmanLengths(kLiteral, random) : RandomLengths(kLiteral, random, round % 3 != 0);
    std::vector<uint32_t> single;
    if (Build(kLiteral, lengths, single) != 0) continue;
    std::vector<uint32_t> runs = single;
    AddLiteralRuns(runs.data(), lengths.data(), 288);
    CodeTable* tree = nullptr;
    ASSERT_EQ(CodeTableCreate(288, &tree), 0);
    ASSERT_EQ(CodeTableAddLengths(tree, lengths.data(), 288), 0);
    ASSERT_EQ(CodeTableBuild(tree), 0);
    SCOPED_TRACE(round);
    for (uint32_t index = 0; index < (1u << kLiteralTableBits); ++index) {
      ASSERT_EQ(runs[index], RunFromTheTree(tree, index, single[index])) << "slot " << index;
      if (runs[index] != single[index]) {
        ++runsSeen;
        // The state machine takes the first literal alone, with its own code's bits.
        ASSERT_TRUE(SlotIsRun(runs[index])) << "slot " << index;
        ASSERT_EQ(SlotRunFirstLiteral(runs[index]), SlotFirstLiteral(single[index])) << "slot " << index;
        if (SlotFlags(runs[index]) & kSlotLeadingLiteral) ++lengthsSeen;
      }
    }
    // The subtables are left as they are.
    ASSERT_TRUE(std::equal(single.begin() + (1 << kLiteralTableBits), single.end(), runs.begin() + (1 << kLiteralTableBits)));
    CodeTableFree(&tree);
  }
  EXPECT_GT(runsSeen, 0);
  EXPECT_GT(lengthsSeen, 0);
}

TEST(InflateTable, SlotsAreTheReferenceBuildersEveryOne) {
  struct Case {
    const char* name;
    const Alphabet& alphabet;
    Lengths lengths;
  };
  auto with = [](uint32_t symbols, std::initializer_list<std::pair<uint32_t, uint8_t>> codes) {
    Lengths lengths(symbols, 0);
    for (auto [symbol, length] : codes) lengths[symbol] = length;
    return lengths;
  };
  Lengths staircase(288, 0);  // one code of each length from 1 to 14, two of 15: complete
  for (uint32_t length = 1; length <= 15; ++length) staircase[length * 17] = static_cast<uint8_t>(length);
  staircase[287] = 15;
  Lengths staircaseLessOne = staircase;
  staircaseLessOne[287] = 0;
  Lengths codeLenStaircase = with(19, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {17, 7}, {18, 7}});
  const Case cases[] = {
      {"the fixed code", kLiteral, FixedLiteralLengths()},
      {"the fixed distances", kDistance, Lengths(32, 5)},
      {"no code at all", kLiteral, Lengths(288, 0)},
      {"no distance code", kDistance, Lengths(32, 0)},
      {"no code-length code", kCodeLen, Lengths(19, 0)},
      {"a lone 1-bit literal", kLiteral, with(288, {{65, 1}})},
      {"a lone 15-bit end of block", kLiteral, with(288, {{256, 15}})},
      {"a lone 15-bit distance", kDistance, with(32, {{31, 15}})},
      {"a lone 7-bit code-length code", kCodeLen, with(19, {{18, 7}})},
      {"a lone 1-bit code-length code", kCodeLen, with(19, {{0, 1}})},
      {"a lone code of the first level's width", kLiteral, with(288, {{7, 11}})},
      {"a lone code a bit longer than the first level", kDistance, with(32, {{0, 9}})},
      {"a code of each length", kLiteral, staircase},
      {"a code of each length but the last", kLiteral, staircaseLessOne},
      {"a code-length code of each length", kCodeLen, codeLenStaircase},
      {"288 codes of 15 bits", kLiteral, Lengths(288, 15)},
      {"19 codes of 7 bits", kCodeLen, Lengths(19, 7)},
      {"over-subscribed by one code of 15 bits", kLiteral, [&] {
         Lengths lengths = staircase;
         lengths[286] = 15;
         return lengths;
       }()},
      {"over-subscribed", kDistance, with(32, {{0, 1}, {1, 1}, {2, 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSlotsAsTheReference(c.alphabet, c.lengths, c.alphabet.symbols);
  }

  // Random codes, complete or not, codes of random counts, and random lengths,
  // most of which form no code; the literal/length and distance codes cut short as a block's header
  // may cut them (257 to 288 and 1 to 32 lengths).
  std::mt19937 random(4242);
  for (const Alphabet* alphabet : {&kLiteral, &kNarrowLiteral, &kDistance, &kCodeLen}) {
    SCOPED_TRACE(alphabet->name);
    const uint32_t fewest = alphabet->symbols == 288 ? 257 : alphabet == &kDistance ? 1 : 19;
    for (int round = 0; round < 3000; ++round) {
      SCOPED_TRACE(round);
      Lengths lengths;
      switch (round % 5) {
        case 0: lengths = RandomLengths(*alphabet, random, true); break;
        case 1: lengths = RandomLengths(*alphabet, random, false); break;
        case 2: lengths = HuffmanLengths(*alphabet, random); break;
        case 3: lengths = ArbitraryLengths(*alphabet, random, alphabet->maxLength, 14); break;
        default: lengths = ArbitraryLengths(*alphabet, random, 1 + random() % alphabet->maxLength, random() % 16); break;
      }
      const uint32_t symbols = round % 3 == 0 ? alphabet->symbols : fewest + random() % (alphabet->symbols - fewest + 1);
      ExpectSlotsAsTheReference(*alphabet, lengths, symbols);
    }
  }
}

TEST(InflateTable, RunsPayOffWhereLiteralCodesAreShort) {
  Lengths shortCodes(288, 0);  // 16 literals of 4 bits: most slots would hold a run
  for (uint32_t symbol = 0; symbol < 16; ++symbol) shortCodes[symbol] = 4;
  EXPECT_TRUE(LiteralRunsPayOff(shortCodes.data(), 288));
  EXPECT_FALSE(LiteralRunsPayOff(FixedLiteralLengths().data(), 288));  // 7 to 9 bits: no two fit 12
}

}  // namespace
